#pragma once

#include "platform/tracking/OneEuroFilter.h"
#include "platform/tracking/TrackingOptions.h"

#include <algorithm>
#include <array>
#include <opencv2/core.hpp>
#include <vector>

namespace tracking::detail {

// A plate being followed.
struct ActiveTrack {
    int target = -1;
    cv::Matx33d H; // target pixels to frame pixels, unsmoothed
    std::vector<cv::Point2f> framePoints;
    std::vector<cv::Point2f> targetPoints;
    std::array<OneEuroFilter, 8> filters;
    // The pose last reported and when, to measure how fast the plate moves.
    cv::Matx33d reportedH;
    double reportedTime = 0.0;
    bool reported = false;
    bool extended = false;
};

inline bool ExtendedAllowed(const TrackingOptions& options) {
    return options.mode != TrackingMode::Normal;
}

inline int MaxTargets(const TrackingOptions& options) {
    return options.mode == TrackingMode::MultiTarget ? std::max(1, options.maxTargets) : 1;
}

} // namespace tracking::detail
