// The test programs that need the real plates, run against a plates folder that is not there:
// each test that needs them fails with the one message naming the cache variable, and the
// programs end normally, with no crash.
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kMessage = "set the CMake cache variable MUSEUM_PLATES_DIR";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

class MissingPlates : public testing::TestWithParam<const char*> {};

TEST_P(MissingPlates, EveryTestThatNeedsThemFailsWithOneMessage) {
    const fs::path base =
        fs::path(testing::TempDir()) / ("missing-plates-" + std::to_string(::getpid()));
    fs::create_directories(base);
    apptest::ChildProcess run({GetParam()}, base / "run.log",
                              {"MUSEUM_PLATES_DIR=" + (base / "no-plates").string(),
                               "HOME=" + base.string(), "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(run.Started());
    const int status = run.Wait(std::chrono::seconds(240));
    const std::string output = run.Output();
    EXPECT_EQ(status, 1) << "the program ends with failed tests, not a crash\n"
                         << output.substr(output.size() > 3000 ? output.size() - 3000 : 0);

    // One block per test, from its RUN line to its end line.
    std::istringstream lines(output);
    std::string line, block, name;
    int failed = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("[ RUN      ] ", 0) == 0) {
            name = line.substr(13);
            block.clear();
        } else if (!name.empty() && line.rfind("[  FAILED  ] " + name, 0) == 0 &&
                   line.find_first_of(" ,", 13 + name.size()) == 13 + name.size()) {
            ++failed;
            EXPECT_EQ(Count(block, kMessage), 1u) << name << ":\n" << block;
            name.clear();
        } else if (line.rfind("[       OK ] ", 0) == 0) {
            EXPECT_EQ(Count(block, kMessage), 0u) << name;
            name.clear();
        } else {
            block += line + "\n";
        }
    }
    EXPECT_GT(failed, 0) << "no test noticed the missing plates";
    fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Programs, MissingPlates,
                         testing::Values(MUSEUM_TRACKING_TESTS, MUSEUM_TRACKING_SCENE_TESTS,
                                         MUSEUM_AR_SCENE_TESTS, MUSEUM_APP_PACKAGED_TESTS),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return fs::path(param.param).filename().string();
                         });

} // namespace
