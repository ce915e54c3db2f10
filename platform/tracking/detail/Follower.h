#pragma once

#include "platform/tracking/TrackingOptions.h"
#include "platform/tracking/TrackingState.h"
#include "platform/tracking/detail/ActiveTrack.h"
#include "platform/tracking/detail/Aligner.h"
#include "platform/tracking/detail/TargetLibrary.h"

#include <opencv2/core.hpp>
#include <vector>

namespace tracking::detail {

// Follows found plates from frame to frame: optical flow of each plate's points predicts its
// pose, the alignment with the plate's own image corrects it, and a plate that no longer
// agrees with its image or leaves the frame is let go. Also turns a followed plate into what
// the frame reports of it: smoothed corners and a pose.
class Follower {
public:
    Follower(const TargetLibrary& library, Aligner& aligner);

    void Follow(const cv::Mat& gray, const TrackingOptions& options,
                std::vector<ActiveTrack>& tracks);
    TrackedTarget Report(ActiveTrack& track, cv::Size frame, double timestamp,
                         const TrackingOptions& options) const;
    // The next frame starts without flow from the last one.
    void Forget() { previousPyramid_.clear(); }

private:
    // The pose the flow of the plate's points predicts; the last pose when it cannot.
    cv::Matx33d Predict(const RuntimeTarget& t, const ActiveTrack& track);

    const TargetLibrary& library_;
    Aligner& aligner_;
    cv::Mat halfFrame_;
    // The two pyramids of the halved frame swap roles each frame so their buffers are reused.
    std::vector<cv::Mat> previousPyramid_;
    std::vector<cv::Mat> currentPyramid_;
};

} // namespace tracking::detail
