#include "platform/tracking/detail/Detector.h"

#include "platform/tracking/detail/Features.h"
#include "platform/tracking/detail/Geometry.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace tracking::detail {

namespace {

// Matching and verification thresholds.
constexpr int kMaxDescriptorDistance = 64;
constexpr float kRatio = 0.8f;
constexpr int kMinVotes = 12;
// A plate seen steeply keeps few distinct votes: its foreshortened features are nearly as close
// to other plates' as to its own, the more so the more plates there are. A lead of this many
// still makes it a candidate, whose homography is then found among all its nearest matches.
constexpr int kMinSteepVotes = 5;
// Fewer distinct votes still make a candidate of the plate that leads every other by kLead: the
// votes of features that belong to none of the plates spread over many plates.
constexpr int kMinLeadingVotes = 3;
constexpr int kLead = 2;
// The stored features looked at per feature of the frame. A steep view's match is often not the
// nearest, the more often the more plates there are: other plates' features come between.
constexpr int kNeighbours = 8;
// How many of them one plate may take for its verification: a foreshortened feature may be
// nearest to another place of the plate than its own.
constexpr int kMatchesPerPlate = 2;
// The ratio test looks at the three nearest only: when they are all the same place of the plate
// (it is stored in several views), the match is distinct whatever comes after them.
constexpr int kRatioNeighbours = 3;
constexpr int kMinInliers = 12;
constexpr double kMinInlierRatio = 0.25;
// A fit of this many matches, most of them inliers, places the plate within a pixel or two of
// where it was on the frame of its features: the final alignment alone corrects that, without the
// coarse one first.
constexpr int kStrongInliers = 20;
constexpr double kStrongInlierRatio = 0.5;
constexpr double kDetectNcc = 0.5;
// Detection windows while plates are tracked, and the features looked for in one.
constexpr int kDetectWindows = 3;
constexpr int kWindowFeatures = 300;
// A whole picture searched with the strong corner threshold that gives fewer than this share of
// the features wanted (a dim view) is searched again with the low one; a window is short of
// features because of the plates painted over in it, and is not.
constexpr double kEnoughFeatures = 0.4;
// The grey followed plates are painted over with in a detection window.
constexpr int kPaint = 128;
// How many frames kept features or a kept candidate stay usable: their matches describe the
// frame they came from.
constexpr long kPendingFrames = 2;
// Frames searched whole at once after the start or once no plate is followed any more.
constexpr int kWholeFrames = 30;

bool IsTracked(const std::vector<ActiveTrack>& tracks, int target) {
    return std::any_of(tracks.begin(), tracks.end(),
                       [&](const ActiveTrack& t) { return t.target == target; });
}

} // namespace

Detector::Detector(TargetLibrary& library, Aligner& aligner)
    : library_(library), aligner_(aligner), orb_(MakeOrb(500, 6, kStrongCornerThreshold)),
      lowOrb_(MakeOrb(500, 6)), windowOrb_(MakeOrb(kWindowFeatures, 6, kStrongCornerThreshold)) {
    Forget();
}

void Detector::Forget() {
    pending_.clear();
    features_.reset();
    wholeFrames_ = kWholeFrames;
}

bool Detector::Run(const cv::Mat& gray, long frame, const TrackingOptions& options,
                   std::vector<ActiveTrack>& tracks) {
    const Frame f{gray, frame, options, tracks};
    const int free = MaxTargets(options) - static_cast<int>(tracks.size());
    const bool due = tracks.empty() || frame % std::max(1, options.detectionInterval) == 0;
    if (!tracks.empty()) {
        wholeFrames_ = kWholeFrames;
    }
    if (free <= 0) {
        return false;
    }
    // A view just opened, or just left by the last followed plate, is searched whole on each
    // frame, so that a still picture shows all its plates on its first frame and a plate lost
    // for a moment is found again at once. Later a pass is spread over frames, so that no frame
    // carries it all: the features on one, their lookup on the next, then the candidates one a
    // frame.
    if (tracks.empty() && wholeFrames_ > 0) {
        --wholeFrames_;
        pending_.clear();
        features_.reset();
        Match(f, Detect(f), 3);
        return true;
    }
    if (TryPending(f)) {
        return true;
    }
    if (features_ && frame - features_->frame <= kPendingFrames) {
        const FrameFeatures found = std::move(*features_);
        features_.reset();
        Match(f, found, 1);
        return true;
    }
    if (due) {
        features_ = Detect(f);
        return true;
    }
    return false;
}

// While plates are tracked, new ones are looked for in one of three overlapping windows along
// the long side in turn: a plate entering the picture is found within a few detection passes,
// and a pass costs about half as much.
cv::Rect Detector::NextWindow(cv::Size frame) {
    const bool wide = frame.width >= frame.height;
    const int length = wide ? frame.width : frame.height;
    const int part = length / 2;
    const int start = static_cast<int>(detectionPass_++ % kDetectWindows) * (length - part) /
                      (kDetectWindows - 1);
    return wide ? cv::Rect(start, 0, part, frame.height) : cv::Rect(0, start, frame.width, part);
}

Detector::FrameFeatures Detector::Detect(const Frame& f) {
    FrameFeatures found;
    found.frame = f.number;
    if (library_.Index().Empty()) {
        return found;
    }
    const cv::Rect window =
        f.tracks.empty() ? cv::Rect(0, 0, f.gray.cols, f.gray.rows) : NextWindow(f.gray.size());
    // The followed plates are left out, and painted over in a copy of the window: the corner
    // search would otherwise spend most of its time on their print only to drop what it found.
    cv::Mat image = f.gray(window);
    if (!f.tracks.empty()) {
        f.gray(window).copyTo(window_);
        image = window_;
        mask_.create(window.size(), CV_8U);
        mask_.setTo(cv::Scalar(255));
    }
    const cv::Point offset(window.x, window.y);
    for (const ActiveTrack& track : f.tracks) {
        const RuntimeTarget& t = library_[static_cast<std::size_t>(track.target)];
        const Quad q = ProjectCorners(track.H, t.data.width, t.data.height);
        std::vector<cv::Point> poly;
        for (const cv::Point2f& p : q) {
            poly.push_back(cv::Point(cvRound(p.x), cvRound(p.y)) - offset);
        }
        cv::fillConvexPoly(mask_, poly, cv::Scalar(0));
        cv::fillConvexPoly(window_, poly, cv::Scalar(kPaint));
    }
    // The corner search goes without a mask, which would cost it a quarter more: the painted
    // plates hold no corners, and those found on their outlines are dropped after.
    if (window.area() < f.gray.size().area()) {
        windowOrb_->detectAndCompute(image, cv::noArray(), found.keypoints, found.descriptors);
    } else {
        orb_->detectAndCompute(image, cv::noArray(), found.keypoints, found.descriptors);
        if (static_cast<double>(found.keypoints.size()) <
            kEnoughFeatures * orb_->getMaxFeatures()) {
            lowOrb_->detectAndCompute(image, cv::noArray(), found.keypoints, found.descriptors);
        }
    }
    if (!f.tracks.empty()) {
        DropMasked(found);
    }
    for (cv::KeyPoint& k : found.keypoints) {
        k.pt.x += static_cast<float>(window.x);
        k.pt.y += static_cast<float>(window.y);
    }
    return found;
}

void Detector::DropMasked(FrameFeatures& found) const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < found.keypoints.size(); ++i) {
        const cv::Point p(cvRound(found.keypoints[i].pt.x), cvRound(found.keypoints[i].pt.y));
        const bool inside = p.x >= 0 && p.y >= 0 && p.x < mask_.cols && p.y < mask_.rows;
        if (inside && mask_.at<std::uint8_t>(p) == 0) {
            continue;
        }
        if (kept != i) {
            found.keypoints[kept] = found.keypoints[i];
            found.descriptors.row(static_cast<int>(i))
                .copyTo(found.descriptors.row(static_cast<int>(kept)));
        }
        ++kept;
    }
    if (kept < found.keypoints.size()) {
        found.keypoints.resize(kept);
        found.descriptors = found.descriptors.rowRange(0, static_cast<int>(kept));
    }
}

void Detector::Vote(const FrameFeatures& found, std::vector<Pairs>& votes) {
    library_.Index().KnnSearch(found.descriptors, kNeighbours, indices_, dists_);
    for (int r = 0; r < indices_.rows; ++r) {
        const int best = indices_.at<int>(r, 0);
        const int d0 = dists_.at<int>(r, 0);
        if (best < 0 || d0 > kMaxDescriptorDistance) {
            continue;
        }
        const int bt = library_.Owner(best);
        const cv::Point2f bp = library_.KeypointOf(best);
        // The ratio test compares with the best match of a different place; the same place
        // of the same plate may be stored twice (frontal and steep views).
        bool distinct = true;
        for (int c = 1; c < std::min(kRatioNeighbours, indices_.cols); ++c) {
            const int j = indices_.at<int>(r, c);
            if (j < 0) {
                break;
            }
            const cv::Point2f diff = library_.KeypointOf(j) - bp;
            if (library_.Owner(j) == bt && diff.dot(diff) < 100.0f) {
                continue;
            }
            distinct = static_cast<float>(d0) < kRatio * static_cast<float>(dists_.at<int>(r, c));
            break;
        }
        const cv::Point2f framePoint = found.keypoints[static_cast<std::size_t>(r)].pt;
        if (distinct) {
            votes[static_cast<std::size_t>(bt)].emplace_back(bp, framePoint);
        }
    }
}

// Every feature that has the plate among its nearest gives the plate the match, not only those
// nearest to it: the homography finds the right ones among them. Made for the candidates only,
// from the last lookup.
Detector::Pairs Detector::Matches(const FrameFeatures& found, int target) const {
    Pairs pairs;
    for (int r = 0; r < indices_.rows; ++r) {
        int taken = 0;
        for (int c = 0; c < indices_.cols && taken < kMatchesPerPlate; ++c) {
            const int j = indices_.at<int>(r, c);
            if (j < 0 || dists_.at<int>(r, c) > kMaxDescriptorDistance) {
                break;
            }
            if (library_.Owner(j) == target) {
                pairs.emplace_back(library_.KeypointOf(j),
                                   found.keypoints[static_cast<std::size_t>(r)].pt);
                ++taken;
            }
        }
    }
    return pairs;
}

// Looks the features up in the index, votes per plate and verifies the best candidates.
void Detector::Match(const Frame& f, const FrameFeatures& found, int budget) {
    if (found.descriptors.rows < kMinVotes) {
        return;
    }
    std::vector<Pairs> votes(library_.Size());
    Vote(found, votes);
    std::size_t most = 0, next = 0;
    for (const Pairs& v : votes) {
        next = std::max(next, std::min(most, v.size()));
        most = std::max(most, v.size());
    }
    std::vector<int> order;
    for (std::size_t i = 0; i < votes.size(); ++i) {
        const int n = static_cast<int>(votes[i].size());
        const bool leading = n >= kMinLeadingVotes && votes[i].size() == most &&
                             most >= next + static_cast<std::size_t>(kLead);
        if (n >= kMinSteepVotes || leading) {
            order.push_back(static_cast<int>(i));
        }
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return votes[static_cast<std::size_t>(a)].size() >
               votes[static_cast<std::size_t>(b)].size();
    });
    // Candidates are verified best first until one is accepted. Within the budget, those as
    // strongly voted for are verified on the same frame too, so that a picture of several
    // plates shows them all at once; the others of this frame wait for the next frames. With
    // no budget the best waits too, and the others are verified only once one is accepted.
    int tried = 0;
    bool accepted = false;
    int room = MaxTargets(f.options) - static_cast<int>(f.tracks.size());
    for (int candidate : order) {
        if (room <= 0 || (!accepted && budget > 0 && tried >= budget)) {
            break;
        }
        if (IsTracked(f.tracks, candidate)) {
            continue;
        }
        const std::size_t c = static_cast<std::size_t>(candidate);
        const bool strong = static_cast<int>(votes[c].size()) >= kMinVotes;
        Pairs pairs = strong ? std::move(votes[c]) : Matches(found, candidate);
        if (budget == 0) {
            pending_.push_back({candidate, found.frame, tried > 0, std::move(pairs)});
            ++tried;
            --room;
            continue;
        }
        if (accepted && (!strong || tried >= budget)) {
            pending_.push_back({candidate, found.frame, false, std::move(pairs)});
            --room;
            continue;
        }
        ++tried;
        if (TryCandidate(f, candidate, pairs, found.frame)) {
            accepted = true;
            acceptedPass_ = found.frame;
            --room;
        }
    }
}

// Verifies one kept candidate of a recent frame; false when there was none to verify.
bool Detector::TryPending(const Frame& f) {
    while (!pending_.empty()) {
        PendingCandidate c = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (f.number - c.frame > kPendingFrames || IsTracked(f.tracks, c.target) ||
            (c.afterAccepted && acceptedPass_ != c.frame)) {
            continue;
        }
        if (static_cast<int>(f.tracks.size()) < MaxTargets(f.options) &&
            TryCandidate(f, c.target, c.pairs, c.frame)) {
            acceptedPass_ = c.frame;
        }
        return true;
    }
    return false;
}

// Adds the plate when its matches, alignment and image agree.
bool Detector::TryCandidate(const Frame& f, int candidate, const Pairs& pairs, long featuresFrame) {
    if (static_cast<int>(pairs.size()) < kMinInliers) {
        return false;
    }
    const RuntimeTarget& t = library_[static_cast<std::size_t>(candidate)];
    std::vector<cv::Point2f> src, dst;
    for (const auto& [a, b] : pairs) {
        src.push_back(a);
        dst.push_back(b);
    }
    // The locally optimised sampling finds as many inliers as the plain one and gives up on a
    // false candidate, which has few, in a tenth of the time.
    std::vector<std::uint8_t> inlier;
    const cv::Mat Hm = cv::findHomography(src, dst, cv::USAC_ACCURATE, 5.0, inlier, 2000, 0.999);
    if (Hm.empty()) {
        return false;
    }
    const int inliers = cv::countNonZero(inlier);
    if (inliers < kMinInliers ||
        inliers < static_cast<int>(kMinInlierRatio * static_cast<double>(src.size()))) {
        return false;
    }
    cv::Matx33d H(Hm);
    const double aspect = static_cast<double>(t.data.width) / t.data.height;
    if (!IsPlausibleQuad(ProjectCorners(H, t.data.width, t.data.height), f.gray.size(), aspect)) {
        return false;
    }
    ActiveTrack track;
    track.target = candidate;
    const bool strongFit =
        inliers >= kStrongInliers &&
        inliers >= static_cast<int>(kStrongInlierRatio * static_cast<double>(src.size()));
    if (!Accept(f, t, H, track, strongFit, featuresFrame != f.number)) {
        return false;
    }
    for (OneEuroFilter& filter : track.filters) {
        filter = OneEuroFilter(f.options.smoothingMinCutoff, f.options.smoothingBeta, 1.0,
                               f.options.smoothingSpeedFloor);
    }
    f.tracks.push_back(std::move(track));
    return true;
}

bool Detector::Accept(const Frame& f, const RuntimeTarget& t, cv::Matx33d& H, ActiveTrack& track,
                      bool strongFit, bool moved) {
    RefineResult r;
    // A plate small in the frame is aligned with the halved template, as it is followed: the
    // frame holds no finer detail of it, and the work is a quarter.
    const std::size_t resolution = Aligner::FollowResolution(t, H);
    if (!strongFit) {
        r = aligner_.Refine(t, f.gray, H, 3, 2, &track, resolution);
        if (!r.ok) {
            return false;
        }
    } else if (moved) {
        // Features of an earlier frame place the plate where it was then: a step with the
        // deeper pyramid of the halved template catches up with where it went since.
        r = aligner_.Refine(t, f.gray, H, 1, 2, nullptr, kHalfResolution);
        if (!r.ok) {
            return false;
        }
    }
    // A last check on the refined pose: the plate's own image must be what is seen there. A
    // pose straight from the features may take a second step to settle: a plate first shown a
    // fraction of a pixel off is drawn towards its place by the smoothing over a second, which
    // shows as a tremble of a still plate. A large plate takes that step with the halved
    // template, where it costs a quarter.
    ActiveTrack probe;
    cv::Matx33d H2 = H;
    if (resolution == kHalfResolution) {
        r = aligner_.Refine(t, f.gray, H2, strongFit ? 2 : 1, 1, &probe, kHalfResolution);
    } else {
        if (strongFit) {
            aligner_.Refine(t, f.gray, H2, 1, 1, nullptr, kHalfResolution);
        }
        r = aligner_.Refine(t, f.gray, H2, 1, 1, &probe);
    }
    if (!r.ok || r.ncc < kDetectNcc) {
        return false;
    }
    const Quad quad = ProjectCorners(H2, t.data.width, t.data.height);
    const double aspect = static_cast<double>(t.data.width) / t.data.height;
    if (!IsPlausibleQuad(quad, f.gray.size(), aspect)) {
        return false;
    }
    const double visible = VisibleFraction(quad, f.gray.size());
    if (visible < (ExtendedAllowed(f.options) ? 0.3 : 0.8)) {
        return false;
    }
    for (const ActiveTrack& other : f.tracks) {
        const RuntimeTarget& o = library_[static_cast<std::size_t>(other.target)];
        if (OverlapRatio(quad, ProjectCorners(other.H, o.data.width, o.data.height)) > 0.3) {
            return false;
        }
    }
    track.H = H2;
    track.framePoints = std::move(probe.framePoints);
    track.targetPoints = std::move(probe.targetPoints);
    track.extended = visible < 0.98;
    return true;
}

} // namespace tracking::detail
