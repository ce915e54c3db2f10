#include "platform/tracking/detail/Follower.h"

#include "platform/tracking/CameraIntrinsics.h"
#include "platform/tracking/detail/Geometry.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace tracking::detail {

namespace {

constexpr double kTrackNcc = 0.35;
// The flow from frame to frame only predicts the pose, which the alignment with the plate's
// image then corrects: it runs on the halved frame, where a window covers as much of the plate
// as a window twice as wide on the frame and costs a quarter as much, and needs no last
// fraction of a pixel.
const cv::Size kFlowWindow(11, 11);
constexpr int kFlowLevels = 2;
// Frame pixels the middle point must move for the plate to be taken for moving.
constexpr float kStillFlow = 0.3f;
const cv::TermCriteria kFlowCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 12, 0.05);

// A predicted corner may move this many times as far as the farthest moving point, plus the
// margin in frame pixels.
constexpr float kSwingFactor = 2.0f;
constexpr float kSwingMargin = 4.0f;

float Middle(std::vector<float>& v) {
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

// The largest distance a corner of the plate moves between two poses.
float CornerShift(const cv::Matx33d& from, const cv::Matx33d& to, const RuntimeTarget& t) {
    const Quad a = ProjectCorners(from, t.data.width, t.data.height);
    const Quad b = ProjectCorners(to, t.data.width, t.data.height);
    float shift = 0.0f;
    for (std::size_t c = 0; c < 4; ++c) {
        shift = std::max(shift, static_cast<float>(cv::norm(b[c] - a[c])));
    }
    return shift;
}

// How fast the plate moves in the frame, in pixels per second, measured where its points are:
// the corners of a plate whose picture is small are extrapolated far from them, and their own
// frame-to-frame changes would take measurement noise for motion.
double SupportSpeed(ActiveTrack& track, double timestamp) {
    double speed = 0.0;
    if (track.reported && !track.targetPoints.empty()) {
        cv::Point2f lo, hi;
        Bounds(track.targetPoints, lo, hi);
        const std::vector<cv::Point2f> box = {
            {lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
        const std::vector<cv::Point2f> now = Project(track.H, box);
        const std::vector<cv::Point2f> before = Project(track.reportedH, box);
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

// The plate's pose in the camera from its corners in the frame.
void SolvePose(const RuntimeTarget& t, cv::Size frame, const TrackingOptions& options,
               TrackedTarget& out) {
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
            out.pose[static_cast<std::size_t>(r * 4 + 3)] = static_cast<float>(tvec.at<double>(r));
        }
        out.pose[15] = 1.0f;
    }
}

} // namespace

Follower::Follower(const TargetLibrary& library, Aligner& aligner)
    : library_(library), aligner_(aligner) {}

cv::Matx33d Follower::Predict(const RuntimeTarget& t, const ActiveTrack& track) {
    if (previousPyramid_.empty() || track.framePoints.size() < 8) {
        return track.H;
    }
    // Pixel i of the halved frame is centred on pixel 2i of the frame.
    std::vector<cv::Point2f> from;
    from.reserve(track.framePoints.size());
    for (const cv::Point2f& p : track.framePoints) {
        from.push_back(p * 0.5f);
    }
    std::vector<cv::Point2f> next;
    std::vector<std::uint8_t> status;
    std::vector<float> err;
    cv::calcOpticalFlowPyrLK(previousPyramid_, currentPyramid_, from, next, status, err,
                             kFlowWindow, kFlowLevels, kFlowCriteria);
    std::vector<cv::Point2f> src, dst;
    std::vector<float> moved, dx, dy;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (status[i]) {
            src.push_back(track.targetPoints[i]);
            dst.push_back(next[i] * 2.0f);
            const cv::Point2f d = dst.back() - track.framePoints[i];
            moved.push_back(static_cast<float>(cv::norm(d)));
            dx.push_back(d.x);
            dy.push_back(d.y);
        }
    }
    if (src.size() >= 8) {
        // A plate that has not moved keeps its pose: the halved frame's flow is a few tenths
        // of a pixel uncertain, and starting the alignment from such noise would make a still
        // plate tremble.
        const float farthest = *std::max_element(moved.begin(), moved.end());
        if (Middle(moved) < kStillFlow) {
            return track.H;
        }
        // The prediction needs no last polish, so the quicker locally optimised sampling does.
        const cv::Mat Hp = cv::findHomography(src, dst, cv::USAC_ACCURATE, 3.0);
        // Few points bunched on part of the plate (the rest covered, or blank paper) can fit a
        // homography that holds near them and swings the far corners; a plate does not move
        // much farther than any of its points, so then only their middle shift is taken.
        if (!Hp.empty() &&
            CornerShift(track.H, cv::Matx33d(Hp), t) <= kSwingFactor * farthest + kSwingMargin) {
            return cv::Matx33d(Hp);
        }
        return cv::Matx33d(1, 0, Middle(dx), 0, 1, Middle(dy), 0, 0, 1) * track.H;
    }
    return track.H;
}

void Follower::Follow(const cv::Mat& gray, const TrackingOptions& options,
                      std::vector<ActiveTrack>& tracks) {
    cv::pyrDown(gray, halfFrame_);
    cv::buildOpticalFlowPyramid(halfFrame_, currentPyramid_, kFlowWindow, kFlowLevels);
    std::vector<ActiveTrack> kept;
    for (ActiveTrack& track : tracks) {
        const RuntimeTarget& t = library_[static_cast<std::size_t>(track.target)];
        cv::Matx33d H = Predict(t, track);
        const RefineResult r =
            aligner_.Refine(t, gray, H, 1, 1, &track, Aligner::FollowResolution(t, H));
        if (!r.ok || r.ncc < kTrackNcc) {
            continue;
        }
        const Quad quad = ProjectCorners(H, t.data.width, t.data.height);
        const double aspect = static_cast<double>(t.data.width) / t.data.height;
        if (!IsPlausibleQuad(quad, gray.size(), aspect)) {
            continue;
        }
        const double visible = VisibleFraction(quad, gray.size());
        // Without extended tracking a plate that starts to leave the frame is let go at once,
        // so it is never shown where it no longer is.
        if (visible < (ExtendedAllowed(options) ? 0.1 : 0.8)) {
            continue;
        }
        track.extended = visible < 0.98;
        track.H = H;
        kept.push_back(std::move(track));
    }
    tracks = std::move(kept);
    std::swap(previousPyramid_, currentPyramid_);
}

TrackedTarget Follower::Report(ActiveTrack& track, cv::Size frame, double timestamp,
                               const TrackingOptions& options) const {
    const RuntimeTarget& t = library_[static_cast<std::size_t>(track.target)];
    TrackedTarget out;
    out.name = t.data.name;
    out.id = track.target;
    out.extended = track.extended;
    const Quad raw = ProjectCorners(track.H, t.data.width, t.data.height);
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
    SolvePose(t, frame, options, out);
    return out;
}

} // namespace tracking::detail
