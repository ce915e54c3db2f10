#include "platform/tracking/detail/Aligner.h"

#include "platform/tracking/detail/Geometry.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace tracking::detail {

namespace {

constexpr int kMinRefinePoints = 12;
// Frame pixels a corner may move in one alignment step before the step must prove itself.
constexpr double kLargeCorrection = 12.0;
constexpr std::size_t kMaxFlowPoints = 60;
constexpr float kCoverErrorFactor = 3.0f;
constexpr float kCoverErrorFloor = 6.0f;

double Ncc(const cv::Mat& a, const cv::Mat& b) {
    const double n = static_cast<double>(a.total());
    const double sa = cv::sum(a)[0];
    const double sb = cv::sum(b)[0];
    const double cov = a.dot(b) - sa * sb / n;
    const double va = a.dot(a) - sa * sa / n;
    const double vb = b.dot(b) - sb * sb / n;
    return va > 0.0 && vb > 0.0 ? cov / std::sqrt(va * vb) : 0.0;
}

// The largest distance a corner of a size x size rectangle moves between two mappings.
double CornerShift(const cv::Matx33d& from, const cv::Matx33d& to, cv::Size size) {
    const Quad a = ProjectCorners(from, size.width, size.height);
    const Quad b = ProjectCorners(to, size.width, size.height);
    double shift = 0.0;
    for (std::size_t c = 0; c < 4; ++c) {
        shift = std::max(shift, static_cast<double>(cv::norm(b[c] - a[c])));
    }
    return shift;
}

// The flow error above which a point's window is taken for covered: well above the typical
// error of the points, which on an uncovered plate is noise and blur.
float CoverLimit(const std::vector<float>& err, const std::vector<std::uint8_t>& status) {
    std::vector<float> ok;
    ok.reserve(err.size());
    for (std::size_t i = 0; i < err.size(); ++i) {
        if (status[i]) {
            ok.push_back(err[i]);
        }
    }
    if (ok.empty()) {
        return 0.0f;
    }
    std::nth_element(ok.begin(), ok.begin() + static_cast<std::ptrdiff_t>(ok.size() / 2), ok.end());
    return kCoverErrorFactor * ok[ok.size() / 2] + kCoverErrorFloor;
}

// The template points that M places well inside the frame.
std::vector<cv::Point2f> PointsInFrame(const AlignImage& t, const cv::Matx33d& M, cv::Size frame) {
    const std::vector<cv::Point2f> projected = Project(M, t.points);
    std::vector<cv::Point2f> pts;
    pts.reserve(projected.size());
    for (std::size_t i = 0; i < projected.size(); ++i) {
        const cv::Point2f& p = projected[i];
        if (p.x >= 4 && p.y >= 4 && p.x < frame.width - 5 && p.y < frame.height - 5) {
            pts.push_back(t.points[i]);
        }
    }
    return pts;
}

// Hands the track the inlying points of the last step, in target and frame pixels.
void KeepFlowPoints(const AlignImage& t, const cv::Matx33d& H, const std::vector<cv::Point2f>& src,
                    const std::vector<std::uint8_t>& inlier, ActiveTrack& track) {
    track.framePoints.clear();
    track.targetPoints.clear();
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
            subset.push_back(in[static_cast<std::size_t>(static_cast<double>(i) * step)]);
        }
        in = std::move(subset);
    }
    track.targetPoints = Project(t.toTarget, in);
    track.framePoints = Project(H, track.targetPoints);
}

} // namespace

const std::vector<cv::Mat>& Aligner::WarpedPyramid(const cv::Mat& warped, int levels) {
    // Only the template side of the alignment needs image derivatives.
    cv::buildOpticalFlowPyramid(warped, warpedPyramid_, kRefineWindow, levels, false);
    return warpedPyramid_;
}

// Maps the tones of the frame warped onto the plate to the plate's own tones by matching the
// histograms of the same part of both. This undoes exposure and gamma without widening the
// narrow tones of blank paper.
void Aligner::MatchTones(const AlignImage& t, cv::Mat& warped, const cv::Rect& roi) {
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
    std::uint8_t* lut = toneLut_.ptr<std::uint8_t>();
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
    cv::LUT(warped, toneLut_, warped);
}

double Aligner::Compare(const AlignImage& t, const cv::Mat& gray, const cv::Matx33d& M,
                        const cv::Rect& roi) {
    cv::warpPerspective(gray, warped_, cv::Mat(M), t.image.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    MatchTones(t, warped_, roi);
    return Ncc(t.image(roi), warped_(roi));
}

RefineResult Aligner::Refine(const RuntimeTarget& target, const cv::Mat& gray, cv::Matx33d& H,
                             int iterations, int levels, ActiveTrack* track,
                             std::size_t resolution) {
    RefineResult result;
    const AlignImage& t = target.align[resolution];
    // The thresholds are set in pixels of the full-resolution template.
    const float unit = resolution == kHalfResolution ? 0.5f : 1.0f;
    for (int it = 0; it < iterations; ++it) {
        bool last = false;
        if (!Step(t, gray, H, levels, unit, result, last, it == iterations - 1, track)) {
            return result;
        }
        if (last) {
            break;
        }
    }
    result.ok = true;
    return result;
}

bool Aligner::Step(const AlignImage& t, const cv::Mat& gray, cv::Matx33d& H, int levels, float unit,
                   RefineResult& result, bool& last, bool lastIteration, ActiveTrack* track) {
    const cv::Size templSize = t.image.size();
    const cv::Matx33d M = H * t.toTarget;
    const std::vector<cv::Point2f> pts = PointsInFrame(t, M, gray.size());
    if (static_cast<int>(pts.size()) < kMinRefinePoints) {
        return false;
    }
    // Similarity over the part of the plate that is inside the frame.
    const cv::Rect roi = PixelBox(pts, templSize);
    if (roi.width < 16 * unit || roi.height < 16 * unit) {
        return false;
    }
    result.ncc = Compare(t, gray, M, roi);

    std::vector<cv::Point2f> moved = pts;
    std::vector<std::uint8_t> status;
    std::vector<float> err;
    cv::calcOpticalFlowPyrLK(
        t.pyramid, WarpedPyramid(warped_, levels), pts, moved, status, err, kRefineWindow, levels,
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03),
        cv::OPTFLOW_USE_INITIAL_FLOW);
    // A point whose window no longer looks like the plate there (a hand over it, a glare) is
    // left out: its flow follows what covers it and pulls the pose along.
    const float errLimit = CoverLimit(err, status);
    // How far a point may move in one step: each level of the pyramid doubles what the flow
    // can follow.
    const float reach = 10.0f * unit * static_cast<float>(1 << (levels - 1));
    std::vector<cv::Point2f> src, dst;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const cv::Point2f d = moved[i] - pts[i];
        if (status[i] && d.dot(d) < reach * reach && err[i] <= errLimit) {
            src.push_back(pts[i]);
            dst.push_back(moved[i]);
        }
    }
    if (static_cast<int>(src.size()) < kMinRefinePoints) {
        return false;
    }
    std::vector<std::uint8_t> inlier;
    const cv::Mat C = cv::findHomography(src, dst, cv::RANSAC, 3.0 * unit, inlier, 500, 0.995);
    if (C.empty()) {
        return false;
    }
    result.inliers = cv::countNonZero(inlier);
    if (result.inliers < kMinRefinePoints ||
        result.inliers < static_cast<int>(0.2 * static_cast<double>(pts.size()))) {
        return false;
    }
    const cv::Matx33d M2 = M * cv::Matx33d(C);
    // A correction that moves a corner of the plate far in the frame is taken only if the
    // plate's image agrees better there: points clustered on a weakly textured plate can fit a
    // homography that holds near them and swings the far corners.
    const bool rejected =
        CornerShift(M, M2, templSize) > kLargeCorrection && Compare(t, gray, M2, roi) <= result.ncc;
    if (!rejected) {
        H = M2 * t.toTarget.inv();
    }
    // A correction below a third of a template pixel means the alignment has settled.
    const double shift = CornerShift(cv::Matx33d::eye(), cv::Matx33d(C), templSize);
    last = rejected || lastIteration || shift < 0.3 * unit;
    if (track != nullptr && last) {
        KeepFlowPoints(t, H, src, inlier, *track);
    }
    return true;
}

std::size_t Aligner::FollowResolution(const RuntimeTarget& t, const cv::Matx33d& H) {
    const double frameArea = QuadArea(ProjectCorners(H, t.data.width, t.data.height));
    const double halfArea = static_cast<double>(t.align[kHalfResolution].image.size().area());
    return frameArea < 2.0 * halfArea ? kHalfResolution : kFullResolution;
}

} // namespace tracking::detail
