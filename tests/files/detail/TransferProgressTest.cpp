/*
 * Feeds made-up frames and byte counts to the progress tracking of a transfer, without a network
 * or real waiting. Each step answers whether the transfer may go on, and passes the batch fraction
 * to the callback if a batch total is set.
 */
#include "files/detail/TransferProgress.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using files::detail::TransferProgress;
using files::detail::TransferRequest;

constexpr double kFrame = 1.0 / 60.0;

// Runs frames of 1/60 s with the given bytes received so far, one entry a frame; answers the
// frame (from 1) on which the transfer was found stalled, 0 if never.
int StalledOnFrame(const std::vector<std::int64_t>& received, double stallSeconds) {
    TransferRequest request;
    TransferProgress progress(request, 0.0, stallSeconds);
    engine::FrameTime time;
    for (std::size_t i = 0; i < received.size(); ++i) {
        // The first frame is at time 0, so frame n is at (n - 1) / 60 s.
        time.time = static_cast<double>(i) * kFrame;
        time.deltaTime = kFrame;
        if (!progress.Step(request, time, received[i], 0)) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

TEST(TransferProgressTest, AStallIsAWholeLimitWithoutAnyByte) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> received;
        int stalledOn;
    };
    // Frame 61 is at 60 / 60 = 1.0 s, a whole limit after the start.
    const std::vector<std::int64_t> silent(70, 0);
    std::vector<std::int64_t> lateByte(70, 0);
    // Counts are totals so far, so the value stays 1 and no second byte arrives. The byte comes at
    // 50 / 60 s and the last frame is at 69 / 60 s, which leaves only about 0.32 s of silence.
    for (std::size_t i = 50; i < lateByte.size(); ++i) {
        lateByte[i] = 1; // one byte on frame 51 starts the limit again
    }
    const Case cases[] = {
        {"no byte for a second", silent, 61},
        {"a byte before the limit", lateByte, 0},
        {"nothing to wait for yet", std::vector<std::int64_t>(30, 0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StalledOnFrame(c.received, 1.0), c.stalledOn) << c.name;
    }
}

TEST(TransferProgressTest, TheBatchFractionCountsTheFilesBeforeAndNoMoreThanTheSize) {
    struct Case {
        const char* name;
        std::int64_t received;
        std::int64_t contentLength;
        float fraction;
    };
    // The fraction is (100 + received) / 1000, with received capped at a known size: 900 of 400
    // bytes count as 400 and give 0.5. A content length of 0 sets no cap.
    const Case cases[] = {
        {"half of this file after 100 bytes before", 200, 400, 0.3f},
        {"more bytes than the known size", 900, 400, 0.5f},
        {"size unknown: the bytes as they are", 300, 0, 0.4f},
    };
    for (const Case& c : cases) {
        // Outside the range of real fractions, so a callback that is not called fails the
        // comparison.
        float told = -1.0f;
        TransferRequest request;
        request.bytesBefore = 100;
        request.totalBytes = 1000;
        request.loadingPercent = [&told](float fraction) { told = fraction; };
        TransferProgress progress(request, 0.0, 15.0);
        engine::FrameTime time;
        time.deltaTime = kFrame;
        ASSERT_TRUE(progress.Step(request, time, c.received, c.contentLength)) << c.name;
        EXPECT_FLOAT_EQ(told, c.fraction) << c.name;
    }
}

TEST(TransferProgressTest, NoFractionIsToldWithoutABatchTotal) {
    bool told = false;
    TransferRequest request;
    request.loadingPercent = [&told](float) { told = true; };
    TransferProgress progress(request, 0.0, 15.0);
    engine::FrameTime time;
    EXPECT_TRUE(progress.Step(request, time, 10, 10));
    EXPECT_FALSE(told);
}

} // namespace
