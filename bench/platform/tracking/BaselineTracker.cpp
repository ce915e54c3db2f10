/*
 * Finds each target in a frame from scratch: ORB features are matched to the target's stored
 * descriptors, a homography is fitted to the good matches, and the target's outline is projected
 * through it. The targets are tried one after another against the same frame features, and those
 * that pass are added to one state object that is reused from call to call.
 */
#include "BaselineTracker.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace tracking::bench {

BaselineTracker::BaselineTracker(std::vector<TargetData> targets)
    : targets_(std::move(targets)), orb_(cv::ORB::create(1000)), matcher_(cv::NORM_HAMMING) {}

// The returned reference is to the member state, which the next call overwrites; copy it to keep a
// result.
const TrackingState& BaselineTracker::Track(const cv::Mat& frame, double timestamp) {
    state_.timestamp = timestamp;
    ++state_.frame;
    state_.targets.clear();
    cv::Mat gray;
    cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    orb_->detectAndCompute(gray, cv::noArray(), kps, desc);
    if (desc.rows < 10) {
        return state_;
    }
    for (std::size_t ti = 0; ti < targets_.size(); ++ti) {
        const TargetData& t = targets_[ti];
        std::vector<std::vector<cv::DMatch>> knn;
        matcher_.knnMatch(desc, t.descriptors, knn, 2);
        std::vector<cv::Point2f> src, dst;
        for (const auto& m : knn) {
            // Keeps a match only when it clearly beats the runner-up: distances 40 and 60 pass, as
            // 40 is below 48, while 50 and 60 do not.
            if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
                // The target's point is the source and the frame's the destination, so H maps
                // target pixels into the frame, as the corner projection below needs.
                src.push_back(t.keypoints[static_cast<std::size_t>(m[0].trainIdx)].pt);
                dst.push_back(kps[static_cast<std::size_t>(m[0].queryIdx)].pt);
            }
        }
        if (src.size() < 12) {
            continue;
        }
        std::vector<std::uint8_t> inl;
        const cv::Mat H = cv::findHomography(src, dst, cv::RANSAC, 4.0, inl);
        if (H.empty() || cv::countNonZero(inl) < 15) {
            continue;
        }
        TrackedTarget out;
        out.name = t.name;
        out.id = static_cast<int>(ti);
        const std::vector<cv::Point2f> c = {
            {0, 0},
            {static_cast<float>(t.width), 0},
            {static_cast<float>(t.width), static_cast<float>(t.height)},
            {0, static_cast<float>(t.height)}};
        std::vector<cv::Point2f> p;
        cv::perspectiveTransform(c, p, H);
        for (std::size_t i = 0; i < 4; ++i) {
            out.corners[i] = p[i];
        }
        state_.targets.push_back(out);
    }
    return state_;
}

} // namespace tracking::bench
