#include "platform/tracking/ArSession.h"

#include "platform/tracking/TargetDataFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tracking {

namespace {

// From the image target's own axes (x right, y into the plate, z up the plate) to the
// tracker's plate axes (x right, y down the plate, z into it).
engine::Matrix4 TargetAxes() {
    engine::Matrix4 c;
    c.m = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    return c;
}

} // namespace

ArSession::ArSession(std::unique_ptr<Camera> camera) : camera_(std::move(camera)) {}

ArSession::~ArSession() {
    DestroyTracker();
    StopCamera();
}

void ArSession::DestroyTracker() {
    for (auto& load : loads_) {
        load.wait();
    }
    loads_.clear();
    queued_.clear();
    tracker_.Destroy();
}

void ArSession::AddTrackerData(const std::string& path) {
    queued_.push_back(path);
}

void ArSession::LoadTrackerData() {
    std::vector<std::string> files = std::move(queued_);
    queued_.clear();
    loads_.push_back(std::async(std::launch::async, [files = std::move(files)] {
        std::vector<base::Result<std::vector<TargetData>>> read;
        for (const std::string& file : files) {
            read.push_back(LoadTargetFile(file));
        }
        return read;
    }));
}

bool ArSession::IsTrackerDataLoadCompleted() {
    for (auto& load : loads_) {
        if (load.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
    }
    if (loads_.empty()) {
        return true;
    }
    // All at once, so the feature index is built once for the whole set.
    std::vector<TargetData> targets;
    for (auto& load : loads_) {
        for (auto& file : load.get()) {
            if (!file) {
                loadErrors_.push_back(file.Error());
                continue;
            }
            for (TargetData& t : file.Value()) {
                targets.push_back(std::move(t));
            }
        }
    }
    loads_.clear();
    if (!targets.empty()) {
        if (base::Status added = tracker_.AddTargets(std::move(targets)); !added) {
            loadErrors_.push_back(added.ErrorText());
        }
    }
    return true;
}

void ArSession::SetTrackingMode(TrackingMode mode) {
    TrackingOptions options = tracker_.Options();
    options.mode = mode;
    tracker_.SetOptions(options);
}

bool ArSession::StartCamera() {
    return camera_ && (camera_->IsRunning() || camera_->Start());
}

bool ArSession::StopCamera() {
    if (!camera_) {
        return false;
    }
    camera_->Stop();
    // Nothing found before the stop may stand for the camera's first picture after a restart.
    frame_.trackables.clear();
    return true;
}

int ArSession::MaxZoomValue() const {
    return camera_ ? static_cast<int>(std::floor((camera_->MaxZoom() - 1.0) * 10.0 + 1e-9)) : 0;
}

void ArSession::SetZoomValue(int value) {
    zoomValue_ = std::clamp(value, 0, MaxZoomValue());
    if (camera_) {
        camera_->SetZoom(1.0 + zoomValue_ / 10.0);
    }
}

const ArFrame* ArSession::UpdateTrackingState(double timestamp,
                                              const engine::Matrix4& cameraWorld) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    if (!tracker_.IsStarted() || !CameraRunning()) {
        return nullptr;
    }
    // A live camera slower than the scene: its last picture and what was found in it stand
    // until the next picture comes.
    if (frame_.number >= 0 && !camera_->FrameWaiting()) {
        frame_.grabMs = 0.0;
        frame_.trackMs = 0.0;
        return &frame_;
    }
    if (!camera_->Grab(grabbed_) || grabbed_.empty()) {
        return nullptr;
    }
    const auto grabbed = Clock::now();
    const double fov = camera_->FieldOfView();
    if (tracker_.Options().fieldOfView != fov) {
        TrackingOptions options = tracker_.Options();
        options.fieldOfView = fov;
        tracker_.SetOptions(options);
    }
    const TrackingState& state = tracker_.Track(grabbed_, timestamp);
    frame_.grabMs = std::chrono::duration<double, std::milli>(grabbed - start).count();
    frame_.trackMs = std::chrono::duration<double, std::milli>(Clock::now() - grabbed).count();
    ++frame_.number;
    frame_.timestamp = timestamp;
    // The picture stays with this frame; the next grab fills a fresh buffer.
    frame_.image = grabbed_;
    grabbed_ = cv::Mat();
    frame_.intrinsics =
        CameraIntrinsics::FromFieldOfView(frame_.image.cols, frame_.image.rows, fov);
    frame_.cameraWorld = cameraWorld;
    frame_.trackables.clear();
    const engine::Matrix4 axes = TargetAxes();
    for (const TrackedTarget& t : state.targets) {
        ArTrackable found;
        found.name = t.name;
        found.id = t.id;
        found.corners = t.corners;
        const float width =
            t.id >= 0 && t.id < tracker_.TargetCount() ? tracker_.Target(t.id).physicalWidth : 1.0f;
        found.pose = cameraWorld * engine::Matrix4::FromArray(t.pose) * axes *
                     engine::Matrix4::Compose({}, {}, {width, width, width});
        frame_.trackables.push_back(std::move(found));
    }
    return &frame_;
}

} // namespace tracking
