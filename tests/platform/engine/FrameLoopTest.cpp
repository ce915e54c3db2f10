#include "platform/engine/FrameLoop.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using engine::FrameLoop;

// The frame's own answer ends the loop: no frame runs after a false, and the end runs once,
// after the last frame.
TEST(FrameLoopTest, RunsFramesUntilTheFrameSaysStopThenEndsOnce) {
    struct Case {
        int framesToRun;
    };
    for (const Case& c : {Case{1}, Case{2}, Case{5}}) {
        std::vector<std::string> log;
        int frames = 0;
        FrameLoop::Run(
            [&] {
                log.push_back("frame");
                return ++frames < c.framesToRun;
            },
            [&] { log.push_back("ended"); }, 1000.0);
        std::vector<std::string> expected(static_cast<std::size_t>(c.framesToRun), "frame");
        expected.push_back("ended");
        EXPECT_EQ(log, expected) << c.framesToRun << " frames";
    }
}

TEST(FrameLoopTest, AnEmptyEndIsAllowed) {
    int frames = 0;
    FrameLoop::Run([&] { return ++frames < 3; }, nullptr, 1000.0);
    EXPECT_EQ(frames, 3);
}

} // namespace
