#include "platform/tracking/ImageTracker.h"

#include "platform/tracking/CameraIntrinsics.h"
#include "platform/tracking/OneEuroFilter.h"
#include "platform/tracking/TargetDataFile.h"
#include "platform/tracking/detail/BinaryIndex.h"
#include "platform/tracking/detail/Features.h"
#include "platform/tracking/detail/FrameConvert.h"
#include "platform/tracking/detail/Geometry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <optional>
#include <thread>

namespace tracking {

namespace {

// Matching and verification thresholds.
constexpr int kMaxDescriptorDistance = 64;
constexpr float kRatio = 0.8f;
constexpr int kMinVotes = 12;
// A plate seen steeply keeps few distinct votes: its foreshortened features are nearly as close
// to other plates' as to its own. A clear lead of this many still makes it a candidate, whose
// homography is then found among all its nearest matches.
constexpr int kMinSteepVotes = 6;
constexpr int kMinInliers = 12;
constexpr double kMinInlierRatio = 0.25;
constexpr double kDetectNcc = 0.5;
constexpr double kTrackNcc = 0.35;
constexpr int kMinRefinePoints = 12;
// Frame pixels a corner may move in one alignment step before the step must prove itself.
constexpr double kLargeCorrection = 12.0;
const cv::Size kRefineWindow(11, 11);
const cv::Size kFlowWindow(15, 15);
constexpr std::size_t kMaxFlowPoints = 60;
// Detection windows while plates are tracked, and the features looked for in one.
constexpr int kDetectWindows = 3;
constexpr int kWindowFeatures = 300;

using Histogram = std::array<int, 256>;

// The plate's image as the alignment compares it with the frame, at one resolution: the plate
// as printed, with the frame brought to its tones.
struct AlignImage {
    cv::Matx33d toTarget; // its pixels to target pixels
    cv::Mat image;
    std::vector<cv::Mat> pyramid;
    std::vector<cv::Point2f> points;
    // The tone histogram over the box of all its points, the region usually compared.
    cv::Rect toneRegion;
    Histogram toneHistogram{};
};

// The template at full and at half resolution. A new plate is aligned at full resolution; a
// followed plate that is small in the frame at half, where the frame holds little finer detail
// of it and the work is a quarter.
constexpr std::size_t kFullResolution = 0;
constexpr std::size_t kHalfResolution = 1;

struct RuntimeTarget {
    TargetData data;
    std::array<AlignImage, 2> align;
};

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

void AddHistogram(const cv::Mat& image, Histogram& h) {
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* p = image.ptr<std::uint8_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            ++h[p[x]];
        }
    }
}

// The smallest and largest coordinates of some points (not empty).
void Bounds(const std::vector<cv::Point2f>& points, cv::Point2f& lo, cv::Point2f& hi) {
    lo = hi = points.front();
    for (const cv::Point2f& q : points) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
}

// The pixels covering some points (not empty), within an image of the given size.
cv::Rect PixelBox(const std::vector<cv::Point2f>& points, cv::Size image) {
    cv::Point2f lo, hi;
    Bounds(points, lo, hi);
    return cv::Rect(cv::Point(cvFloor(lo.x), cvFloor(lo.y)),
                    cv::Point(cvCeil(hi.x) + 1, cvCeil(hi.y) + 1)) &
           cv::Rect(cv::Point(0, 0), image);
}

// Fills the alignment image's tone region and histogram from its points.
void SetToneRegion(AlignImage& a) {
    if (a.points.empty()) {
        return;
    }
    a.toneRegion = PixelBox(a.points, a.image.size());
    AddHistogram(a.image(a.toneRegion), a.toneHistogram);
}

// Feature matches of a plate found beside another one on a detection frame, kept to be verified
// on one of the next frames: verifying every plate of a crowded first frame at once would make
// that frame several times as long as the others.
struct PendingCandidate {
    int target = -1;
    long frame = 0;
    std::vector<std::pair<cv::Point2f, cv::Point2f>> pairs; // target pixel, frame pixel
};
// How many frames a kept candidate stays usable: its matches describe the frame it came from.
constexpr long kPendingFrames = 2;

// The features of a detection pass, with the frame they were found on.
struct FrameFeatures {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    long frame = 0;
};

struct RefineResult {
    bool ok = false;
    double ncc = 0.0;
    int inliers = 0;
};

} // namespace

struct ImageTracker::Impl {
    TrackingOptions options;
    bool started = false;
    std::vector<RuntimeTarget> targets;
    cv::Mat allDescriptors;
    std::vector<int> owner;
    std::vector<int> ownerKeypoint;
    detail::BinaryIndex index;
    cv::Ptr<cv::ORB> orb = detail::MakeOrb(500, 6);
    // For the detection windows while plates are tracked: the same density of features over
    // half the picture.
    cv::Ptr<cv::ORB> windowOrb = detail::MakeOrb(kWindowFeatures, 6);

    std::vector<ActiveTrack> tracks;
    std::vector<PendingCandidate> pending;
    // A window pass's features wait for the next frame to be looked up, so that one frame does
    // not carry both halves of the pass.
    std::optional<FrameFeatures> windowFeatures;
    std::vector<cv::Mat> previousPyramid;
    std::vector<cv::Mat> currentPyramid;
    // The size of the last frame tracked; a camera that changes mode starts afresh.
    cv::Size frameSize;
    // Per-frame work buffers, kept so that frames of the same size allocate nothing new.
    cv::Mat grayBuffer;
    cv::Mat scratchWarped;
    cv::Mat toneLut = cv::Mat(1, 256, CV_8U);
    cv::Mat scratchIndices;
    cv::Mat scratchDists;
    std::vector<cv::Mat> scratchWarpedPyramid;

    const std::vector<cv::Mat>& WarpedPyramid(const cv::Mat& warped, int levels) {
        // Only the template side of the alignment needs image derivatives.
        cv::buildOpticalFlowPyramid(warped, scratchWarpedPyramid, kRefineWindow, levels, false);
        return scratchWarpedPyramid;
    }

    // Maps the tones of the frame warped onto the plate to the plate's own tones by matching the
    // histograms of the same part of both. This undoes exposure and gamma without widening the
    // narrow tones of blank paper.
    void MatchTones(const AlignImage& t, cv::Mat& warped, const cv::Rect& roi) {
        Histogram ht{};
        if (roi == t.toneRegion) {
            ht = t.toneHistogram;
        } else {
            AddHistogram(t.image(roi), ht);
        }
        Histogram hw{};
        AddHistogram(warped(roi), hw);
        // Cumulative count of the plate's tones up to and including each tone.
        std::array<double, 256> ct{};
        double acc = 0.0;
        for (std::size_t v = 0; v < 256; ++v) {
            acc += ht[v];
            ct[v] = acc;
        }
        std::uint8_t* lut = toneLut.ptr<std::uint8_t>();
        double below = 0.0;
        std::size_t u = 0;
        for (std::size_t v = 0; v < 256; ++v) {
            // The middle of the frame tone's share, placed among the plate's tones.
            const double c = below + 0.5 * hw[v];
            below += hw[v];
            while (u < 255 && ct[u] < c) {
                ++u;
            }
            const double start = u > 0 ? ct[u - 1] : 0.0;
            const double frac = ht[u] > 0 ? (c - start) / ht[u] : 0.5;
            lut[v] = cv::saturate_cast<std::uint8_t>(static_cast<double>(u) - 0.5 +
                                                     std::clamp(frac, 0.0, 1.0));
        }
        cv::LUT(warped, toneLut, warped);
    }

    static double Ncc(const cv::Mat& a, const cv::Mat& b) {
        const double n = static_cast<double>(a.total());
        const double sa = cv::sum(a)[0];
        const double sb = cv::sum(b)[0];
        const double cov = a.dot(b) - sa * sb / n;
        const double va = a.dot(a) - sa * sa / n;
        const double vb = b.dot(b) - sb * sb / n;
        return va > 0.0 && vb > 0.0 ? cov / std::sqrt(va * vb) : 0.0;
    }
    TrackingState state;
    long frameCounter = 0;
    long detectionPass = 0;
    bool lastDetected = false;

    std::thread worker;
    std::atomic<bool> loadDone{true};
    std::atomic<bool> loadMerged{true};
    mutable std::mutex loadMutex;
    std::vector<TargetData> pendingTargets;
    Status loadStatus;

    ~Impl() {
        if (worker.joinable()) {
            worker.join();
        }
    }

    void RebuildIndex() {
        allDescriptors = cv::Mat();
        owner.clear();
        ownerKeypoint.clear();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const cv::Mat& d = targets[i].data.descriptors;
            allDescriptors.push_back(d);
            for (int r = 0; r < d.rows; ++r) {
                owner.push_back(static_cast<int>(i));
                ownerKeypoint.push_back(r);
            }
        }
        index.Build(allDescriptors);
    }

    // Why the target cannot join the loaded ones and those accepted before it in its batch,
    // whose descriptors are `width` bytes wide (0: none yet); empty when it can.
    std::string Unusable(const TargetData& t, int width,
                         const std::vector<TargetData>& accepted) const {
        if (t.descriptors.empty() || t.templateImage.empty() ||
            t.descriptors.rows != static_cast<int>(t.keypoints.size()) ||
            t.descriptors.type() != CV_8U) {
            return "has no usable features";
        }
        if (width != 0 && t.descriptors.cols != width) {
            return "uses another descriptor size (" + std::to_string(t.descriptors.cols) +
                   " bytes, not " + std::to_string(width) + ")";
        }
        const auto sameName = [&t](const std::string& name) { return name == t.name; };
        for (const RuntimeTarget& existing : targets) {
            if (sameName(existing.data.name)) {
                return "is already loaded";
            }
        }
        for (const TargetData& other : accepted) {
            if (sameName(other.name)) {
                return "is named twice";
            }
        }
        return {};
    }

    // A bad target is refused alone, with its reason in the answer; the others load.
    Status Add(std::vector<TargetData> batch) {
        std::vector<TargetData> data;
        std::string refused;
        int width = allDescriptors.empty() ? 0 : allDescriptors.cols;
        for (TargetData& t : batch) {
            if (const std::string why = Unusable(t, width, data); !why.empty()) {
                refused += (refused.empty() ? "target " : "; target ") + t.name + " " + why;
                continue;
            }
            width = t.descriptors.cols;
            data.push_back(std::move(t));
        }
        for (TargetData& t : data) {
            RuntimeTarget rt;
            const double s = t.templateScale;
            // The alignment compares the plate as printed with the frame brought to the plate's
            // tones. Equalising both would stretch the narrow tones of blank paper over much of
            // the range and turn camera noise in a wide margin into texture that moves the
            // points.
            AlignImage& full = rt.align[kFullResolution];
            full.toTarget = cv::Matx33d(s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5, 0, 0, 1);
            full.image = t.templateImage;
            cv::goodFeaturesToTrack(full.image, full.points, 100, 0.005, 12, cv::noArray(), 5);
            cv::buildOpticalFlowPyramid(full.image, full.pyramid, kRefineWindow, 2);
            SetToneRegion(full);
            // Pixel i of a halved image is centred on pixel 2i of the full one.
            AlignImage& half = rt.align[kHalfResolution];
            half.toTarget = full.toTarget * cv::Matx33d(2, 0, 0, 0, 2, 0, 0, 0, 1);
            cv::pyrDown(t.templateImage, half.image);
            for (const cv::Point2f& p : full.points) {
                half.points.push_back(p * 0.5f);
            }
            cv::buildOpticalFlowPyramid(half.image, half.pyramid, kRefineWindow, 1);
            SetToneRegion(half);
            rt.data = std::move(t);
            targets.push_back(std::move(rt));
        }
        RebuildIndex();
        return refused.empty() ? Status::Success() : Status::Fail(refused);
    }

    void MergeBackgroundLoad() {
        if (!loadDone.load(std::memory_order_acquire) || loadMerged.load()) {
            return;
        }
        if (worker.joinable()) {
            worker.join();
        }
        std::vector<TargetData> data;
        {
            std::lock_guard lock(loadMutex);
            data = std::move(pendingTargets);
            pendingTargets.clear();
        }
        if (!data.empty()) {
            const Status s = Add(std::move(data));
            if (!s) {
                std::lock_guard lock(loadMutex);
                loadStatus = s;
            }
        }
        loadMerged = true;
    }

    // Aligns the target's own image with the frame around the pose H and corrects H. This is
    // what keeps a tracked plate anchored: the frame is compared with the plate, not with the
    // previous frame.
    // levels is the pyramid depth of the alignment: two after a detection, whose pose may be a
    // few pixels off, one while tracking, where the flow has already predicted the pose.
    // resolution picks the template image the frame is compared with.
    RefineResult Refine(const RuntimeTarget& target, const cv::Mat& gray, cv::Matx33d& H,
                        int iterations, int levels, ActiveTrack* track,
                        std::size_t resolution = kFullResolution) {
        RefineResult result;
        const AlignImage& t = target.align[resolution];
        // The thresholds below are set in pixels of the full-resolution template.
        const float unit = resolution == kHalfResolution ? 0.5f : 1.0f;
        const cv::Size templSize = t.image.size();
        for (int it = 0; it < iterations; ++it) {
            const cv::Matx33d M = H * t.toTarget;
            const std::vector<cv::Point2f> projected = detail::Project(M, t.points);
            std::vector<cv::Point2f> pts;
            pts.reserve(projected.size());
            for (std::size_t i = 0; i < projected.size(); ++i) {
                const cv::Point2f& p = projected[i];
                if (p.x >= 4 && p.y >= 4 && p.x < gray.cols - 5 && p.y < gray.rows - 5) {
                    pts.push_back(t.points[i]);
                }
            }
            if (static_cast<int>(pts.size()) < kMinRefinePoints) {
                return result;
            }
            cv::Mat& warped = scratchWarped;
            cv::warpPerspective(gray, warped, cv::Mat(M), templSize,
                                cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);

            // Similarity over the part of the plate that is inside the frame.
            const cv::Rect roi = PixelBox(pts, templSize);
            if (roi.width < 16 * unit || roi.height < 16 * unit) {
                return result;
            }
            MatchTones(t, warped, roi);
            result.ncc = Ncc(t.image(roi), warped(roi));

            std::vector<cv::Point2f> moved = pts;
            std::vector<std::uint8_t> status;
            std::vector<float> err;
            cv::calcOpticalFlowPyrLK(
                t.pyramid, WarpedPyramid(warped, levels), pts, moved, status, err, kRefineWindow,
                levels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03),
                cv::OPTFLOW_USE_INITIAL_FLOW);
            std::vector<cv::Point2f> src, dst;
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const cv::Point2f d = moved[i] - pts[i];
                if (status[i] && d.dot(d) < 100.0f * unit * unit) {
                    src.push_back(pts[i]);
                    dst.push_back(moved[i]);
                }
            }
            if (static_cast<int>(src.size()) < kMinRefinePoints) {
                return result;
            }
            std::vector<std::uint8_t> inlier;
            const cv::Mat C =
                cv::findHomography(src, dst, cv::RANSAC, 3.0 * unit, inlier, 500, 0.995);
            if (C.empty()) {
                return result;
            }
            result.inliers = cv::countNonZero(inlier);
            if (result.inliers < kMinRefinePoints ||
                result.inliers < static_cast<int>(0.2 * static_cast<double>(pts.size()))) {
                return result;
            }
            const cv::Matx33d M2 = M * cv::Matx33d(C);
            // A correction that moves a corner of the plate far in the frame is taken only if
            // the plate's image agrees better there: points clustered on a weakly textured
            // plate can fit a homography that holds near them and swings the far corners.
            const detail::Quad from4 = detail::ProjectCorners(M, templSize.width, templSize.height);
            const detail::Quad to4 = detail::ProjectCorners(M2, templSize.width, templSize.height);
            double frameShift = 0.0;
            for (std::size_t c = 0; c < 4; ++c) {
                frameShift = std::max(frameShift, static_cast<double>(cv::norm(to4[c] - from4[c])));
            }
            bool rejected = false;
            if (frameShift > kLargeCorrection) {
                cv::warpPerspective(gray, warped, cv::Mat(M2), templSize,
                                    cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
                MatchTones(t, warped, roi);
                rejected = Ncc(t.image(roi), warped(roi)) <= result.ncc;
            }
            if (!rejected) {
                H = M2 * t.toTarget.inv();
            }
            // A correction below a third of a template pixel means the alignment has settled.
            const detail::Quad moved4 =
                detail::ProjectCorners(cv::Matx33d(C), templSize.width, templSize.height);
            const detail::Quad still4 =
                detail::ProjectCorners(cv::Matx33d::eye(), templSize.width, templSize.height);
            double shift = 0.0;
            for (std::size_t c = 0; c < 4; ++c) {
                shift = std::max(shift, static_cast<double>(cv::norm(moved4[c] - still4[c])));
            }
            const bool last = rejected || it == iterations - 1 || shift < 0.3 * unit;
            if (track != nullptr && last) {
                track->framePoints.clear();
                track->targetPoints.clear();
                std::vector<cv::Point2f> in;
                for (std::size_t i = 0; i < src.size(); ++i) {
                    if (inlier[i]) {
                        in.push_back(src[i]);
                    }
                }
                // Frame-to-frame flow only predicts the pose, so a spread subset is enough.
                if (in.size() > kMaxFlowPoints) {
                    std::vector<cv::Point2f> subset;
                    const double step = static_cast<double>(in.size()) / kMaxFlowPoints;
                    for (std::size_t i = 0; i < kMaxFlowPoints; ++i) {
                        subset.push_back(
                            in[static_cast<std::size_t>(static_cast<double>(i) * step)]);
                    }
                    in = std::move(subset);
                }
                track->targetPoints = detail::Project(t.toTarget, in);
                track->framePoints = detail::Project(H, track->targetPoints);
            }
            if (last) {
                break;
            }
        }
        result.ok = true;
        return result;
    }

    // A followed plate that covers fewer frame pixels than twice the halved template is aligned
    // at half resolution; a larger one still holds detail the halved template lacks.
    static std::size_t FollowResolution(const RuntimeTarget& t, const cv::Matx33d& H) {
        const double frameArea =
            detail::QuadArea(detail::ProjectCorners(H, t.data.width, t.data.height));
        const double halfArea = static_cast<double>(t.align[kHalfResolution].image.size().area());
        return frameArea < 2.0 * halfArea ? kHalfResolution : kFullResolution;
    }

    bool ExtendedAllowed() const { return options.mode != TrackingMode::Normal; }
    int MaxTargets() const {
        return options.mode == TrackingMode::MultiTarget ? std::max(1, options.maxTargets) : 1;
    }

    void FollowTracks(const cv::Mat& gray, const std::vector<cv::Mat>& pyramid) {
        std::vector<ActiveTrack> kept;
        for (ActiveTrack& track : tracks) {
            const RuntimeTarget& t = targets[static_cast<std::size_t>(track.target)];
            cv::Matx33d H = track.H;
            if (!previousPyramid.empty() && track.framePoints.size() >= 8) {
                std::vector<cv::Point2f> next;
                std::vector<std::uint8_t> status;
                std::vector<float> err;
                cv::calcOpticalFlowPyrLK(previousPyramid, pyramid, track.framePoints, next, status,
                                         err, kFlowWindow, 3);
                std::vector<cv::Point2f> src, dst;
                for (std::size_t i = 0; i < next.size(); ++i) {
                    if (status[i]) {
                        src.push_back(track.targetPoints[i]);
                        dst.push_back(next[i]);
                    }
                }
                if (src.size() >= 8) {
                    const cv::Mat Hp = cv::findHomography(src, dst, cv::RANSAC, 3.0);
                    if (!Hp.empty()) {
                        H = cv::Matx33d(Hp);
                    }
                }
            }
            const RefineResult r = Refine(t, gray, H, 1, 1, &track, FollowResolution(t, H));
            if (!r.ok || r.ncc < kTrackNcc) {
                continue;
            }
            const detail::Quad quad = detail::ProjectCorners(H, t.data.width, t.data.height);
            const double aspect = static_cast<double>(t.data.width) / t.data.height;
            if (!detail::IsPlausibleQuad(quad, gray.size(), aspect)) {
                continue;
            }
            const double visible = detail::VisibleFraction(quad, gray.size());
            // Without extended tracking a plate that starts to leave the frame is let go at
            // once, so it is never shown where it no longer is.
            if (visible < (ExtendedAllowed() ? 0.1 : 0.8)) {
                continue;
            }
            track.extended = visible < 0.98;
            track.H = H;
            kept.push_back(std::move(track));
        }
        tracks = std::move(kept);
    }

    void Detect(const cv::Mat& gray, int budget) {
        if (index.Empty() || budget <= 0) {
            return;
        }
        cv::Mat mask(gray.size(), CV_8U, cv::Scalar(255));
        for (const ActiveTrack& track : tracks) {
            const RuntimeTarget& t = targets[static_cast<std::size_t>(track.target)];
            const detail::Quad q = detail::ProjectCorners(track.H, t.data.width, t.data.height);
            std::vector<cv::Point> poly;
            for (const cv::Point2f& p : q) {
                poly.emplace_back(cvRound(p.x), cvRound(p.y));
            }
            cv::fillConvexPoly(mask, poly, cv::Scalar(0));
        }
        // While plates are tracked, new ones are looked for in one of three overlapping
        // windows along the long side in turn: a plate entering the picture is found within a
        // few detection passes, and a pass costs about half as much.
        cv::Rect window(0, 0, gray.cols, gray.rows);
        if (!tracks.empty()) {
            const bool wide = gray.cols >= gray.rows;
            const int length = wide ? gray.cols : gray.rows;
            const int part = length / 2;
            const int start = static_cast<int>(detectionPass++ % kDetectWindows) * (length - part) /
                              (kDetectWindows - 1);
            window =
                wide ? cv::Rect(start, 0, part, gray.rows) : cv::Rect(0, start, gray.cols, part);
        }
        FrameFeatures found;
        found.frame = state.frame;
        (window.area() < gray.size().area() ? windowOrb : orb)
            ->detectAndCompute(gray(window), mask(window), found.keypoints, found.descriptors);
        for (cv::KeyPoint& k : found.keypoints) {
            k.pt.x += static_cast<float>(window.x);
            k.pt.y += static_cast<float>(window.y);
        }
        if (!tracks.empty()) {
            windowFeatures = std::move(found);
            return;
        }
        Match(gray, found, budget);
    }

    // Looks the features up in the index, votes per plate and verifies the best candidates.
    void Match(const cv::Mat& gray, const FrameFeatures& found, int budget) {
        const std::vector<cv::KeyPoint>& keypoints = found.keypoints;
        const cv::Mat& descriptors = found.descriptors;
        if (descriptors.rows < kMinVotes) {
            return;
        }
        cv::Mat& indices = scratchIndices;
        cv::Mat& dists = scratchDists;
        index.KnnSearch(descriptors, 3, indices, dists);

        std::vector<std::vector<std::pair<cv::Point2f, cv::Point2f>>> votes(targets.size());
        std::vector<std::vector<std::pair<cv::Point2f, cv::Point2f>>> nearest(targets.size());
        for (int r = 0; r < indices.rows; ++r) {
            const int best = indices.at<int>(r, 0);
            const int d0 = dists.at<int>(r, 0);
            if (best < 0 || d0 > kMaxDescriptorDistance) {
                continue;
            }
            const int bt = owner[static_cast<std::size_t>(best)];
            const cv::Point2f bp = targets[static_cast<std::size_t>(bt)]
                                       .data
                                       .keypoints[static_cast<std::size_t>(
                                           ownerKeypoint[static_cast<std::size_t>(best)])]
                                       .pt;
            // The ratio test compares with the best match of a different place; the same place
            // of the same plate may be stored twice (frontal and steep views).
            bool distinct = true;
            for (int c = 1; c < indices.cols; ++c) {
                const int j = indices.at<int>(r, c);
                if (j < 0) {
                    break;
                }
                const int jt = owner[static_cast<std::size_t>(j)];
                const cv::Point2f jp = targets[static_cast<std::size_t>(jt)]
                                           .data
                                           .keypoints[static_cast<std::size_t>(
                                               ownerKeypoint[static_cast<std::size_t>(j)])]
                                           .pt;
                const cv::Point2f diff = jp - bp;
                if (jt == bt && diff.dot(diff) < 100.0f) {
                    continue;
                }
                distinct =
                    static_cast<float>(d0) < kRatio * static_cast<float>(dists.at<int>(r, c));
                break;
            }
            if (distinct) {
                votes[static_cast<std::size_t>(bt)].emplace_back(
                    bp, keypoints[static_cast<std::size_t>(r)].pt);
            }
            nearest[static_cast<std::size_t>(bt)].emplace_back(
                bp, keypoints[static_cast<std::size_t>(r)].pt);
        }
        std::vector<int> order;
        for (std::size_t i = 0; i < votes.size(); ++i) {
            if (static_cast<int>(votes[i].size()) >= kMinSteepVotes) {
                order.push_back(static_cast<int>(i));
            }
        }
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return votes[static_cast<std::size_t>(a)].size() >
                   votes[static_cast<std::size_t>(b)].size();
        });
        // Candidates are verified best first until one is accepted; the others of this frame
        // wait for the next frames.
        int tried = 0;
        bool accepted = false;
        int room = MaxTargets() - static_cast<int>(tracks.size());
        for (int candidate : order) {
            if (room <= 0 || (!accepted && tried >= budget)) {
                break;
            }
            if (IsTracked(candidate)) {
                continue;
            }
            const std::size_t c = static_cast<std::size_t>(candidate);
            std::vector<std::pair<cv::Point2f, cv::Point2f>>& pairs =
                static_cast<int>(votes[c].size()) >= kMinVotes ? votes[c] : nearest[c];
            if (accepted) {
                pending.push_back({candidate, found.frame, std::move(pairs)});
                --room;
                continue;
            }
            ++tried;
            if (TryCandidate(gray, candidate, pairs)) {
                accepted = true;
                --room;
            }
        }
    }

    bool IsTracked(int target) const {
        return std::any_of(tracks.begin(), tracks.end(),
                           [&](const ActiveTrack& t) { return t.target == target; });
    }

    // Verifies one kept candidate of a recent frame; false when there was none to verify.
    bool TryPending(const cv::Mat& gray) {
        while (!pending.empty()) {
            PendingCandidate c = std::move(pending.front());
            pending.erase(pending.begin());
            if (state.frame - c.frame > kPendingFrames || IsTracked(c.target)) {
                continue;
            }
            if (static_cast<int>(tracks.size()) < MaxTargets()) {
                TryCandidate(gray, c.target, c.pairs);
            }
            return true;
        }
        return false;
    }

    // Adds the plate when its matches, alignment and image agree.
    bool TryCandidate(const cv::Mat& gray, int candidate,
                      const std::vector<std::pair<cv::Point2f, cv::Point2f>>& pairs) {
        const RuntimeTarget& t = targets[static_cast<std::size_t>(candidate)];
        std::vector<cv::Point2f> src, dst;
        for (const auto& [a, b] : pairs) {
            src.push_back(a);
            dst.push_back(b);
        }
        std::vector<std::uint8_t> inlier;
        const cv::Mat Hm = cv::findHomography(src, dst, cv::RANSAC, 5.0, inlier, 500, 0.995);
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
        if (!detail::IsPlausibleQuad(detail::ProjectCorners(H, t.data.width, t.data.height),
                                     gray.size(), aspect)) {
            return false;
        }
        ActiveTrack track;
        track.target = candidate;
        RefineResult r = Refine(t, gray, H, 2, 2, &track);
        if (!r.ok) {
            return false;
        }
        // A last check on the refined pose: the plate's own image must be what is seen there.
        ActiveTrack probe;
        cv::Matx33d H2 = H;
        r = Refine(t, gray, H2, 1, 1, &probe);
        if (!r.ok || r.ncc < kDetectNcc) {
            return false;
        }
        const detail::Quad quad = detail::ProjectCorners(H2, t.data.width, t.data.height);
        if (!detail::IsPlausibleQuad(quad, gray.size(), aspect)) {
            return false;
        }
        const double visible = detail::VisibleFraction(quad, gray.size());
        if (visible < (ExtendedAllowed() ? 0.3 : 0.8)) {
            return false;
        }
        for (const ActiveTrack& other : tracks) {
            const RuntimeTarget& o = targets[static_cast<std::size_t>(other.target)];
            if (detail::OverlapRatio(
                    quad, detail::ProjectCorners(other.H, o.data.width, o.data.height)) > 0.3) {
                return false;
            }
        }
        track.H = H2;
        track.framePoints = std::move(probe.framePoints);
        track.targetPoints = std::move(probe.targetPoints);
        track.extended = visible < 0.98;
        for (OneEuroFilter& f : track.filters) {
            f = OneEuroFilter(options.smoothingMinCutoff, options.smoothingBeta, 1.0,
                              options.smoothingSpeedFloor);
        }
        tracks.push_back(std::move(track));
        return true;
    }

    // How fast the plate moves in the frame, in pixels per second, measured where its points
    // are: the corners of a plate whose picture is small are extrapolated far from them, and
    // their own frame-to-frame changes would take measurement noise for motion.
    static double SupportSpeed(ActiveTrack& track, double timestamp) {
        double speed = 0.0;
        if (track.reported && !track.targetPoints.empty()) {
            cv::Point2f lo, hi;
            Bounds(track.targetPoints, lo, hi);
            const std::vector<cv::Point2f> box = {
                {lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
            const std::vector<cv::Point2f> now = detail::Project(track.H, box);
            const std::vector<cv::Point2f> before = detail::Project(track.reportedH, box);
            double dt = timestamp - track.reportedTime;
            if (!(dt > 1e-6)) {
                dt = 1.0 / 30.0;
            }
            for (std::size_t i = 0; i < box.size(); ++i) {
                speed = std::max(speed, static_cast<double>(cv::norm(now[i] - before[i])) / dt);
            }
        }
        track.reportedH = track.H;
        track.reportedTime = timestamp;
        track.reported = true;
        return speed;
    }

    TrackedTarget Report(ActiveTrack& track, cv::Size frame, double timestamp) const {
        const RuntimeTarget& t = targets[static_cast<std::size_t>(track.target)];
        TrackedTarget out;
        out.name = t.data.name;
        out.id = track.target;
        out.extended = track.extended;
        const detail::Quad raw = detail::ProjectCorners(track.H, t.data.width, t.data.height);
        const double speed = SupportSpeed(track, timestamp);
        for (std::size_t i = 0; i < 4; ++i) {
            if (options.smoothingMinCutoff > 0.0) {
                out.corners[i].x =
                    static_cast<float>(track.filters[2 * i].Filter(raw[i].x, timestamp, speed));
                out.corners[i].y =
                    static_cast<float>(track.filters[2 * i + 1].Filter(raw[i].y, timestamp, speed));
            } else {
                out.corners[i] = raw[i];
            }
        }
        const float hw = t.data.physicalWidth / 2.0f;
        const float hh = t.data.PhysicalHeight() / 2.0f;
        const std::vector<cv::Point3f> object = {
            {-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
        const std::vector<cv::Point2f> image(out.corners.begin(), out.corners.end());
        const CameraIntrinsics k =
            CameraIntrinsics::FromFieldOfView(frame.width, frame.height, options.fieldOfView);
        cv::Mat rvec, tvec;
        if (cv::solvePnP(object, image, cv::Mat(k.Matrix()), cv::noArray(), rvec, tvec, false,
                         cv::SOLVEPNP_IPPE)) {
            cv::Matx33d R;
            cv::Rodrigues(rvec, R);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    out.pose[static_cast<std::size_t>(r * 4 + c)] = static_cast<float>(R(r, c));
                }
                out.pose[static_cast<std::size_t>(r * 4 + 3)] =
                    static_cast<float>(tvec.at<double>(r));
            }
            out.pose[15] = 1.0f;
        }
        return out;
    }

    void Forget() {
        tracks.clear();
        pending.clear();
        windowFeatures.reset();
        previousPyramid.clear();
    }

    const TrackingState& Track(const cv::Mat& gray, double timestamp) {
        MergeBackgroundLoad();
        state.timestamp = timestamp;
        state.frame = frameCounter++;
        state.targets.clear();
        lastDetected = false;
        if (!started || gray.empty() || targets.empty()) {
            return state;
        }
        if (gray.size() != frameSize) {
            // Points and flow of a picture of another size mean nothing in this one: the
            // followed plates are dropped and found again.
            Forget();
            frameSize = gray.size();
        }
        // The two frame pyramids swap roles each frame so their buffers are reused.
        std::vector<cv::Mat>& pyramid = currentPyramid;
        cv::buildOpticalFlowPyramid(gray, pyramid, kFlowWindow, 3);
        FollowTracks(gray, pyramid);
        const int free = MaxTargets() - static_cast<int>(tracks.size());
        const bool due =
            tracks.empty() || state.frame % std::max(1, options.detectionInterval) == 0;
        // A frame that verifies a kept candidate does no other detection. Without a followed
        // plate a full detection comes anyway, so the kept ones are dropped.
        if (tracks.empty()) {
            pending.clear();
            windowFeatures.reset();
        }
        if (free > 0 && TryPending(gray)) {
            lastDetected = true;
        } else if (free > 0 && windowFeatures &&
                   state.frame - windowFeatures->frame <= kPendingFrames) {
            lastDetected = true;
            const FrameFeatures found = std::move(*windowFeatures);
            windowFeatures.reset();
            Match(gray, found, 1);
        } else if (free > 0 && due) {
            windowFeatures.reset();
            lastDetected = true;
            Detect(gray, tracks.empty() ? 3 : 1);
        }
        std::swap(previousPyramid, currentPyramid);
        for (ActiveTrack& track : tracks) {
            state.targets.push_back(Report(track, gray.size(), timestamp));
        }
        return state;
    }
};

ImageTracker::ImageTracker() : impl_(std::make_unique<Impl>()) {}
ImageTracker::~ImageTracker() = default;

void ImageTracker::Start() {
    impl_->started = true;
}

void ImageTracker::Stop() {
    impl_->started = false;
    impl_->Forget();
    impl_->state.targets.clear();
}

bool ImageTracker::IsStarted() const {
    return impl_->started;
}

void ImageTracker::Destroy() {
    Stop();
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
    impl_->loadMerged = true;
    impl_->pendingTargets.clear();
    impl_->targets.clear();
    impl_->RebuildIndex();
}

Status ImageTracker::AddData(const std::string& path) {
    Result<std::vector<TargetData>> loaded = LoadTargetFile(path);
    if (!loaded) {
        return Status::Fail(loaded.Error());
    }
    return impl_->Add(std::move(loaded.Value()));
}

Status ImageTracker::AddTargets(std::vector<TargetData> targets) {
    return impl_->Add(std::move(targets));
}

bool ImageTracker::AddDataInBackground(const std::string& path) {
    if (!impl_->loadMerged.load()) {
        return false;
    }
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
    impl_->loadDone = false;
    impl_->loadMerged = false;
    {
        std::lock_guard lock(impl_->loadMutex);
        impl_->loadStatus = Status::Success();
    }
    Impl* impl = impl_.get();
    impl_->worker = std::thread([impl, path] {
        Result<std::vector<TargetData>> loaded = LoadTargetFile(path);
        {
            std::lock_guard lock(impl->loadMutex);
            if (loaded) {
                impl->pendingTargets = std::move(loaded.Value());
            } else {
                impl->loadStatus = Status::Fail(loaded.Error());
            }
        }
        impl->loadDone.store(true, std::memory_order_release);
    });
    return true;
}

bool ImageTracker::IsLoadComplete() const {
    return impl_->loadDone.load(std::memory_order_acquire);
}

Status ImageTracker::LoadStatus() const {
    std::lock_guard lock(impl_->loadMutex);
    return impl_->loadStatus;
}

void ImageTracker::SetOptions(const TrackingOptions& options) {
    impl_->options = options;
    while (static_cast<int>(impl_->tracks.size()) > impl_->MaxTargets()) {
        impl_->tracks.pop_back();
    }
}

const TrackingOptions& ImageTracker::Options() const {
    return impl_->options;
}

int ImageTracker::TargetCount() const {
    return static_cast<int>(impl_->targets.size());
}

int ImageTracker::TargetId(const std::string& name) const {
    for (std::size_t i = 0; i < impl_->targets.size(); ++i) {
        if (impl_->targets[i].data.name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const TargetData& ImageTracker::Target(int id) const {
    return impl_->targets.at(static_cast<std::size_t>(id)).data;
}

const TrackingState& ImageTracker::Track(const cv::Mat& frame, double timestamp) {
    return impl_->Track(detail::ToGray(frame, impl_->grayBuffer), timestamp);
}

const TrackingState& ImageTracker::Track(const media::Image& frame, double timestamp) {
    return impl_->Track(detail::ToGray(frame, impl_->grayBuffer), timestamp);
}

const TrackingState& ImageTracker::State() const {
    return impl_->state;
}

bool ImageTracker::LastFrameDetected() const {
    return impl_->lastDetected;
}

} // namespace tracking
