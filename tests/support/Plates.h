#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace apptest {

// The plates folder the build was configured with (the CMake cache variable MUSEUM_PLATES_DIR);
// the environment variable of the same name points one run at another folder.
inline std::filesystem::path PlatesDir() {
    if (const char* dir = std::getenv("MUSEUM_PLATES_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return MUSEUM_PLATES_DIR;
}

// For the first line of a test that needs the real plates: ASSERT_TRUE(apptest::HavePlates()).
inline testing::AssertionResult HavePlates() {
    std::error_code error;
    if (std::filesystem::is_regular_file(PlatesDir() / "manifest.csv", error)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "no plates at " << PlatesDir().string()
           << ": set the CMake cache variable MUSEUM_PLATES_DIR to the plates folder "
              "(manifest.csv, birds/, flora/, founders/)";
}

} // namespace apptest
