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

ArSession::ArSession(std::unique_ptr<Camera> camera)
    : camera_(std::move(camera)), threaded_(camera_ && camera_->PrefersTrackingThread()) {}

ArSession::~ArSession() {
    DestroyTracker();
    StopCamera();
    EndThread();
}

void ArSession::StartTracker() {
    WaitIdle();
    tracker_.Start();
}

void ArSession::StopTracker() {
    DropPending();
    tracker_.Stop();
}

void ArSession::DestroyTracker() {
    for (auto& load : loads_) {
        load.wait();
    }
    loads_.clear();
    queued_.clear();
    // A result found with the targets about to go must not be shown after them.
    DropPending();
    tracker_.Destroy();
}

ImageTracker& ArSession::Tracker() {
    WaitIdle();
    return tracker_;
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
        WaitIdle();
        if (base::Status added = tracker_.AddTargets(std::move(targets)); !added) {
            loadErrors_.push_back(added.ErrorText());
        }
    }
    return true;
}

void ArSession::SetTrackingMode(TrackingMode mode) {
    WaitIdle();
    TrackingOptions options = tracker_.Options();
    options.mode = mode;
    tracker_.SetOptions(options);
}

void ArSession::SetTrackingThread(bool on) {
    if (on == threaded_) {
        return;
    }
    DropPending();
    EndThread();
    threaded_ = on;
}

bool ArSession::StartCamera() {
    return camera_ && (camera_->IsRunning() || camera_->Start());
}

bool ArSession::StopCamera() {
    if (!camera_) {
        return false;
    }
    DropPending();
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
    if (!tracker_.IsStarted() || !CameraRunning()) {
        return nullptr;
    }
    return threaded_ ? TrackOnThread(timestamp, cameraWorld) : TrackInFrame(timestamp, cameraWorld);
}

bool ArSession::GrabPicture(double& fieldOfView) {
    if (!camera_->Grab(grabbed_) || grabbed_.empty()) {
        return false;
    }
    fieldOfView = camera_->FieldOfView();
    if (tracker_.Options().fieldOfView != fieldOfView) {
        TrackingOptions options = tracker_.Options();
        options.fieldOfView = fieldOfView;
        tracker_.SetOptions(options);
    }
    return true;
}

const ArFrame* ArSession::TrackInFrame(double timestamp, const engine::Matrix4& cameraWorld) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A live camera slower than the scene: its last picture and what was found in it stand
    // until the next picture comes.
    if (frame_.number >= 0 && !camera_->FrameWaiting()) {
        frame_.grabMs = 0.0;
        frame_.trackMs = 0.0;
        return &frame_;
    }
    Job job;
    if (!GrabPicture(job.fieldOfView)) {
        return nullptr;
    }
    const auto grabbed = Clock::now();
    job.timestamp = timestamp;
    job.found = Found(tracker_.Track(grabbed_, timestamp));
    job.grabMs = std::chrono::duration<double, std::milli>(grabbed - start).count();
    job.trackMs = std::chrono::duration<double, std::milli>(Clock::now() - grabbed).count();
    // The picture stays with this frame; the next grab fills a fresh buffer.
    job.image = std::move(grabbed_);
    grabbed_ = cv::Mat();
    Show(job, cameraWorld);
    return &frame_;
}

const ArFrame* ArSession::TrackOnThread(double timestamp, const engine::Matrix4& cameraWorld) {
    using Clock = std::chrono::steady_clock;
    bool shown = false;
    frame_.grabMs = 0.0;
    frame_.trackMs = 0.0;
    if (pending_) {
        std::optional<Job> done;
        {
            std::lock_guard lock(handover_->mutex);
            done.swap(handover_->done);
        }
        if (done) {
            pending_ = false;
            if (done->failure) {
                std::rethrow_exception(done->failure);
            }
            Show(*done, cameraWorld);
            // Its grab was an earlier frame's.
            frame_.grabMs = 0.0;
            shown = true;
        }
    }
    if (pending_ || (frame_.number >= 0 && !camera_->FrameWaiting())) {
        return frame_.number >= 0 ? &frame_ : nullptr;
    }
    // The thread is idle: the tracker is this thread's until the hand-over.
    const auto start = Clock::now();
    Job job;
    if (!GrabPicture(job.fieldOfView)) {
        return shown ? &frame_ : nullptr;
    }
    job.timestamp = timestamp;
    job.grabMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    frame_.grabMs = job.grabMs;
    // A buffer the camera keeps writing into would change under the tracker.
    if (grabbed_.u != nullptr && grabbed_.u->refcount > 1) {
        job.image = grabbed_.clone();
    } else {
        job.image = std::move(grabbed_);
    }
    grabbed_ = cv::Mat();
    if (!thread_.joinable()) {
        handover_ = std::make_shared<Handover>();
        thread_ = std::thread(RunThread, this, handover_);
    }
    {
        std::lock_guard lock(handover_->mutex);
        handover_->job = std::move(job);
        handover_->busy = true;
    }
    handover_->wake.notify_one();
    pending_ = true;
    return frame_.number >= 0 ? &frame_ : nullptr;
}

std::vector<ArTrackable> ArSession::Found(const TrackingState& state) const {
    std::vector<ArTrackable> found;
    const engine::Matrix4 axes = TargetAxes();
    for (const TrackedTarget& t : state.targets) {
        ArTrackable plate;
        plate.name = t.name;
        plate.id = t.id;
        plate.corners = t.corners;
        const float width =
            t.id >= 0 && t.id < tracker_.TargetCount() ? tracker_.Target(t.id).physicalWidth : 1.0f;
        plate.pose = engine::Matrix4::FromArray(t.pose) * axes *
                     engine::Matrix4::Compose({}, {}, {width, width, width});
        found.push_back(std::move(plate));
    }
    return found;
}

void ArSession::Show(Job& job, const engine::Matrix4& cameraWorld) {
    ++frame_.number;
    frame_.timestamp = job.timestamp;
    frame_.image = std::move(job.image);
    frame_.intrinsics =
        CameraIntrinsics::FromFieldOfView(frame_.image.cols, frame_.image.rows, job.fieldOfView);
    frame_.cameraWorld = cameraWorld;
    frame_.grabMs = job.grabMs;
    frame_.trackMs = job.trackMs;
    frame_.trackables = std::move(job.found);
    for (ArTrackable& plate : frame_.trackables) {
        plate.pose = cameraWorld * plate.pose;
    }
}

void ArSession::RunThread(ArSession* session, const std::shared_ptr<Handover>& handover) {
    using Clock = std::chrono::steady_clock;
    Handover& h = *handover;
    std::unique_lock lock(h.mutex);
    for (;;) {
        h.wake.wait(lock, [&h] { return h.quit || h.job.has_value(); });
        if (h.quit) {
            return;
        }
        Job job = std::move(*h.job);
        h.job.reset();
        lock.unlock();
        const auto start = Clock::now();
        try {
            job.found = session->Found(session->tracker_.Track(job.image, job.timestamp));
        } catch (...) {
            // Raised again in the frame that takes the result, where the engine reports it as
            // it does any failure of the scene's own.
            job.failure = std::current_exception();
        }
        job.trackMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        lock.lock();
        h.done = std::move(job);
        h.busy = false;
        h.finished.notify_all();
    }
}

void ArSession::WaitIdle() {
    if (!pending_) {
        return;
    }
    Handover& h = *handover_;
    std::unique_lock lock(h.mutex);
    if (h.job) {
        // Not taken yet, perhaps by a thread that has not started: waiting could be for ever.
        h.job.reset();
        h.busy = false;
        pending_ = false;
        return;
    }
    h.finished.wait(lock, [&h] { return !h.busy; });
}

void ArSession::DropPending() {
    WaitIdle();
    if (handover_) {
        std::lock_guard lock(handover_->mutex);
        handover_->done.reset();
    }
    pending_ = false;
}

void ArSession::EndThread() {
    if (!thread_.joinable()) {
        return;
    }
    // Idle by now (every caller drops the pending track first): the thread touches only the
    // handover from here on, so it may end after the session.
    {
        std::lock_guard lock(handover_->mutex);
        handover_->quit = true;
    }
    handover_->wake.notify_one();
    thread_.detach();
    handover_.reset();
}

} // namespace tracking
