#pragma once

#include "platform/tracking/detail/ActiveTrack.h"
#include "platform/tracking/detail/RuntimeTarget.h"

#include <opencv2/core.hpp>
#include <vector>

namespace tracking::detail {

struct RefineResult {
    bool ok = false;
    double ncc = 0.0;
    int inliers = 0;
};

// Aligns a plate's own image with the frame around a pose and corrects the pose. This is what
// keeps a tracked plate anchored: the frame is compared with the plate, not with the previous
// frame. Its buffers are kept so that frames of the same size allocate nothing new.
class Aligner {
public:
    // levels is the pyramid depth of the alignment: two after a detection, whose pose may be a
    // few pixels off, one while tracking, where the flow has already predicted the pose.
    // resolution picks the template image the frame is compared with. When track is given, it
    // receives the points the frame-to-frame flow follows next.
    RefineResult Refine(const RuntimeTarget& target, const cv::Mat& gray, cv::Matx33d& H,
                        int iterations, int levels, ActiveTrack* track,
                        std::size_t resolution = kFullResolution);

    // A followed plate that covers fewer frame pixels than twice the halved template is aligned
    // at half resolution; a larger one still holds detail the halved template lacks.
    static std::size_t FollowResolution(const RuntimeTarget& t, const cv::Matx33d& H);

private:
    // One step of the alignment; false when the plate could not be compared.
    bool Step(const AlignImage& t, const cv::Mat& gray, cv::Matx33d& H, int levels, float unit,
              RefineResult& result, bool& last, bool lastIteration, ActiveTrack* track);
    // The frame warped onto the template by M, brought to its tones over roi; returns the
    // similarity there.
    double Compare(const AlignImage& t, const cv::Mat& gray, const cv::Matx33d& M,
                   const cv::Rect& roi);
    void MatchTones(const AlignImage& t, cv::Mat& warped, const cv::Rect& roi);
    const std::vector<cv::Mat>& WarpedPyramid(const cv::Mat& warped, int levels);

    cv::Mat warped_;
    cv::Mat toneLut_ = cv::Mat(1, 256, CV_8U);
    std::vector<cv::Mat> warpedPyramid_;
};

} // namespace tracking::detail
