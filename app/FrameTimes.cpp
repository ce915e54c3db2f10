/*
 * Collects the cost of drawn frames and sums it up in one line of text. Add is called once per
 * drawn frame, Summary can be asked at any point without changing what was collected, and Clear
 * starts a new measurement.
 */
#include "app/FrameTimes.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace app {

void FrameTimes::Clear() {
    frames_.clear();
    trackMs_ = 0.0;
    tracked_ = 0;
    plates_ = 0;
}

void FrameTimes::Add(double frameMs, double trackMs, std::size_t plates) {
    frames_.push_back(frameMs);
    // Zero means that the frame brought no new camera picture, so `tracked_` counts pictures and
    // not frames.
    if (trackMs > 0.0) {
        trackMs_ += trackMs;
        ++tracked_;
    }
    plates_ += plates;
}

std::string FrameTimes::Summary() const {
    if (frames_.empty()) {
        return "frame times: no frame was drawn";
    }
    std::vector<double> sorted = frames_;
    std::sort(sorted.begin(), sorted.end());
    // The same rank as the benchmarks take: the value at q of the way through the sorted list.
    const auto at = [&](double q) {
        // The rank is cut down to a whole index, not interpolated. With 5 frames the median is
        // index 2, and p99 is 0.99 * 4 = 3.96, so index 3, the second slowest.
        return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    const double count = static_cast<double>(sorted.size());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / count;
    char text[256];
    int n = std::snprintf(text, sizeof text,
                          "frame times over %zu drawn frames: median %.2f ms, p99 %.2f ms, mean "
                          "%.2f ms, worst %.2f ms",
                          sorted.size(), at(0.5), at(0.99), mean, sorted.back());
    // snprintf answers the length it wanted, so the second part is added only if the first fitted
    // whole. Its averages are over drawn frames, not pictures: 60 pictures at 4 ms over 120 frames
    // give 2.00 ms a frame.
    if (tracked_ > 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text) {
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                      "; tracking %.2f ms a frame on %zu camera pictures, %.2f plates followed "
                      "a frame",
                      trackMs_ / count, tracked_, static_cast<double>(plates_) / count);
    }
    return text;
}

} // namespace app
