#pragma once

#include "platform/tracking/TargetData.h"
#include "platform/tracking/TrackingState.h"

#include <opencv2/features2d.hpp>
#include <vector>

namespace tracking::bench {

// The plain reference: ORB on every frame, brute-force matching against each target in turn,
// a RANSAC homography, nothing carried between frames.
class BaselineTracker {
public:
    explicit BaselineTracker(std::vector<TargetData> targets);
    const TrackingState& Track(const cv::Mat& frame, double timestamp);

private:
    std::vector<TargetData> targets_;
    cv::Ptr<cv::ORB> orb_;
    cv::BFMatcher matcher_;
    TrackingState state_;
};

} // namespace tracking::bench
