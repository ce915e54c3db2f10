/*
 * Runs a table of push and pull sequences through VideoAudioQueue, with a new queue for each row.
 * Capacity is given in frames, while the pull size, left and dropped count single samples.
 */
#include "platform/media/VideoAudioQueue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace media {
namespace {

struct QueueCase {
    std::string name;
    std::size_t capacityFrames;
    int channels;
    std::vector<std::vector<float>> pushes;
    std::size_t pullSize;
    std::vector<float> pulled;
    std::size_t left;
    std::size_t dropped;
};

TEST(VideoAudioQueueTest, PushAndPullWholeFrames) {
    // In the full queue row, 2 stereo frames hold 4 samples, so pushing 6 drops samples 1 and 2.
    // In the cut row, room for 5 samples yields 4, leaving 2.
    const std::vector<QueueCase> cases = {
        {"mono, all pulled", 8, 1, {{0.1f, 0.2f}, {0.3f}}, 8, {0.1f, 0.2f, 0.3f}, 0, 0},
        {"stereo, pull cut to whole frames", 8, 2, {{1, 2, 3, 4, 5, 6}}, 5, {1, 2, 3, 4}, 2, 0},
        {"full queue drops the oldest", 2, 2, {{1, 2, 3, 4}, {5, 6}}, 8, {3, 4, 5, 6}, 0, 2},
        {"no format yet takes nothing", 8, 0, {{1, 2}}, 8, {}, 0, 0},
    };
    for (const QueueCase& c : cases) {
        VideoAudioQueue queue(c.capacityFrames);
        if (c.channels > 0) {
            queue.SetFormat(c.channels, 48000);
        }
        for (const auto& push : c.pushes) {
            queue.Push(push);
        }
        // The filler differs from every pushed sample, so a count larger than what was written
        // shows up in the comparison.
        std::vector<float> out(c.pullSize, -9.0f);
        const std::size_t count = queue.Pull(out);
        out.resize(count);
        EXPECT_EQ(out, c.pulled) << c.name;
        EXPECT_EQ(queue.Available(), c.left) << c.name;
        EXPECT_EQ(queue.Dropped(), c.dropped) << c.name;
        queue.Clear();
        EXPECT_EQ(queue.Available(), 0u) << c.name << ", after Clear";
    }
}

} // namespace
} // namespace media
