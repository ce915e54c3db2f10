#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace tracking {

// One plate found in a frame.
struct TrackedTarget {
    std::string name;
    int id = -1;
    // Target image top-left, top-right, bottom-right, bottom-left in frame pixels.
    std::array<cv::Point2f, 4> corners;
    // Row-major 4x4 transform from target space (metres, origin at the plate centre, x right,
    // y down the plate, z into it) to camera space (x right, y down, z forward).
    std::array<float, 16> pose{};
    // True while part of the plate is outside the frame (extended tracking).
    bool extended = false;
};

struct TrackingState {
    double timestamp = 0.0;
    long frame = -1;
    std::vector<TrackedTarget> targets;
};

} // namespace tracking
