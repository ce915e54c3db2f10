/*
 * Feeds lists of drawn frames to app::FrameTimes and compares its one-line summary as a whole
 * text, rounding and units included. Each case adds its frames, reads Count and Summary, then
 * clears.
 */
#include "app/FrameTimes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Frame {
    // The three arguments of one Add call. A trackMs of 0 means that the frame had no camera
    // picture to track.
    double ms;
    double trackMs;
    std::size_t plates;
};

TEST(FrameTimes, SummaryGivesTheMedianThe99thPercentileAndTheTrackersShare) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::string summary;
    };
    // Tracking costs 50 * 4 ms = 200 ms, and over all 100 frames that is 2.00 ms a frame, not
    // 4.00.
    std::vector<Frame> hundred;
    for (int i = 100; i >= 1; --i) {
        // 1..100 ms, given in reverse; a camera picture every other frame, three plates.
        hundred.push_back({static_cast<double>(i), i % 2 == 0 ? 4.0 : 0.0, 3});
    }
    const Case cases[] = {
        {"none", {}, "frame times: no frame was drawn"},
        {"one frame, no tracker",
         {{5.0, 0.0, 0}},
         "frame times over 1 drawn frames: median 5.00 ms, p99 5.00 ms, mean 5.00 ms, worst "
         "5.00 ms"},
        {"three frames, one slow",
         {{2.0, 0.0, 0}, {30.0, 0.0, 0}, {4.0, 0.0, 0}},
         "frame times over 3 drawn frames: median 4.00 ms, p99 4.00 ms, mean 12.00 ms, worst "
         "30.00 ms"},
        {"a hundred frames with the tracker", hundred,
         "frame times over 100 drawn frames: median 50.00 ms, p99 99.00 ms, mean 50.50 ms, "
         "worst 100.00 ms; tracking 2.00 ms a frame on 50 camera pictures, 3.00 plates followed "
         "a frame"},
    };
    for (const Case& c : cases) {
        app::FrameTimes times;
        for (const Frame& f : c.frames) {
            times.Add(f.ms, f.trackMs, f.plates);
        }
        EXPECT_EQ(times.Count(), c.frames.size()) << c.name;
        EXPECT_EQ(times.Summary(), c.summary) << c.name;
        // Clear must bring back the text of an object that never had a frame.
        times.Clear();
        EXPECT_EQ(times.Summary(), "frame times: no frame was drawn") << c.name;
    }
}

} // namespace
