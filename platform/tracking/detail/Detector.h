#pragma once

#include "platform/tracking/TrackingOptions.h"
#include "platform/tracking/detail/ActiveTrack.h"
#include "platform/tracking/detail/Aligner.h"
#include "platform/tracking/detail/TargetLibrary.h"

#include <opencv2/features2d.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace tracking::detail {

// Finds plates that are not followed yet: features of the frame (or of one window of it while
// plates are followed) looked up in the library's index, votes per plate, and the best
// candidates verified against the plate's own image. Only the first frames of a view are searched
// whole in one frame; later passes find the features on one frame and look them up on the next,
// and candidates found beside an accepted one are verified on the following frames, one a frame.
class Detector {
public:
    Detector(TargetLibrary& library, Aligner& aligner);

    // Runs this frame's share of detection, adding found plates to tracks; true when the frame
    // ran a detection pass.
    bool Run(const cv::Mat& gray, long frame, const TrackingOptions& options,
             std::vector<ActiveTrack>& tracks);
    void Forget();

private:
    using Pairs = std::vector<std::pair<cv::Point2f, cv::Point2f>>; // target pixel, frame pixel

    // Feature matches of a plate found beside another one on a detection frame, kept to be
    // verified on one of the next frames: verifying every plate of a crowded first frame at
    // once would make that frame several times as long as the others.
    struct PendingCandidate {
        int target = -1;
        long frame = 0;
        // Verified only when another candidate of the same features was accepted.
        bool afterAccepted = false;
        Pairs pairs;
    };
    // The features of a detection pass, with the frame they were found on.
    struct FrameFeatures {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        long frame = 0;
    };
    // Everything one frame's detection works with.
    struct Frame {
        const cv::Mat& gray;
        long number;
        const TrackingOptions& options;
        std::vector<ActiveTrack>& tracks;
    };

    FrameFeatures Detect(const Frame& f);
    // Leaves out the features on the followed plates painted over in the window (mask_).
    void DropMasked(FrameFeatures& found) const;
    void Match(const Frame& f, const FrameFeatures& found, int budget);
    // Per plate: the distinct matches of the features.
    void Vote(const FrameFeatures& found, std::vector<Pairs>& votes);
    // A candidate's matches for its verification, from the last lookup.
    Pairs Matches(const FrameFeatures& found, int target) const;
    bool TryPending(const Frame& f);
    // featuresFrame: the frame the matches were found on.
    bool TryCandidate(const Frame& f, int candidate, const Pairs& pairs, long featuresFrame);
    // The refined pose when the plate's image is what is seen there and it fits beside the
    // followed plates. strongFit: the features' fit is close enough for the final alignment;
    // moved: the features are an earlier frame's, and the plate may have moved since.
    bool Accept(const Frame& f, const RuntimeTarget& t, cv::Matx33d& H, ActiveTrack& track,
                bool strongFit, bool moved);
    cv::Rect NextWindow(cv::Size frame);

    TargetLibrary& library_;
    Aligner& aligner_;
    cv::Ptr<cv::ORB> orb_;
    cv::Ptr<cv::ORB> lowOrb_;
    // For the detection windows while plates are tracked: the same density of features over
    // half the picture.
    cv::Ptr<cv::ORB> windowOrb_;
    std::vector<PendingCandidate> pending_;
    // A pass's features wait for the next frame to be looked up, so that one frame does not
    // carry both halves of the pass.
    std::optional<FrameFeatures> features_;
    // The features of the last pass whose candidate was accepted.
    long acceptedPass_ = -1;
    // Frames still to be searched whole at once.
    int wholeFrames_ = 0;
    long detectionPass_ = 0;
    // The window's pixels outside the followed plates.
    cv::Mat mask_;
    cv::Mat window_;
    cv::Mat indices_;
    cv::Mat dists_;
};

} // namespace tracking::detail
