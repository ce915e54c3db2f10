/*
 * Creates a throwaway assets folder, filled through Write and deleted with its owner.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace enginetest {

// An assets folder of its own for one test: scenes/ and resources/, removed afterwards.
class TempAssets {
public:
    TempAssets() {
        static std::atomic<int> serial{0};
        // The process id separates test programs running at once and the counter separates
        // instances within one: process 41 gets names ending in -41-0, then -41-1.
        dir_ =
            std::filesystem::temp_directory_path() /
            ("museum-engine-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(dir_ / "scenes");
        std::filesystem::create_directories(dir_ / "resources");
    }
    ~TempAssets() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    void Write(const std::string& relative, const std::string& text) const {
        std::ofstream(dir_ / relative) << text;
    }

private:
    std::filesystem::path dir_;
};

} // namespace enginetest
