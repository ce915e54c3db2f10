#pragma once

#include "platform/tracking/ArFrame.h"
#include "platform/tracking/Camera.h"
#include "platform/tracking/ImageTracker.h"

#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tracking {

// The camera and the image tracker of one AR scene, and what they made of the latest frame.
//
// The tracker runs either in the frame that grabbed the picture (the default: deterministic,
// each picture tracked before the frame goes on) or on a tracking thread of the session's own,
// so that a frame never waits for it (on for cameras that ask for it, the browser's). On the
// thread, a frame hands the newest camera picture over when the thread is idle and takes the
// newest finished result with the picture it was found in, so the picture shown is always
// the one the poses belong to. Only the tracker and that picture cross to the thread; every
// call that changes the tracker or reads more than its started flag and options (which only the
// scene's thread writes, between tracks) first waits for the running track.
class ArSession {
public:
    // A null camera stands for one that could not be opened: it never starts.
    explicit ArSession(std::unique_ptr<Camera> camera);
    ~ArSession();
    ArSession(const ArSession&) = delete;
    ArSession& operator=(const ArSession&) = delete;

    void StartTracker();
    // Forgets the followed plates, a result still on its way included.
    void StopTracker();
    // Waits for loads in flight and drops every target.
    void DestroyTracker();
    bool TrackerStarted() const { return tracker_.IsStarted(); }

    // Queues a tracker data file; LoadTrackerData reads everything queued so far in the
    // background.
    void AddTrackerData(const std::string& path);
    void LoadTrackerData();
    // True once every load asked for has finished (successfully or not); the targets join the
    // tracker in that call.
    bool IsTrackerDataLoadCompleted();
    // Files that could not be read, one line each.
    const std::vector<std::string>& LoadErrors() const { return loadErrors_; }

    void SetTrackingMode(TrackingMode mode);
    TrackingMode GetTrackingMode() const { return tracker_.Options().mode; }

    // Tracking on the session's thread instead of in the frame; switching waits for the running
    // track and drops its result.
    void SetTrackingThread(bool on);
    bool TracksOnThread() const { return threaded_; }
    // A picture went to the tracking thread and its result is not shown yet.
    bool TrackPending() const { return pending_; }

    bool StartCamera();
    // Waits for the running track; nothing found before the stop is shown after it.
    bool StopCamera();
    bool CameraRunning() const { return camera_ && camera_->IsRunning(); }
    Camera* GetCamera() const { return camera_.get(); }
    // Zoom in steps of a tenth of the native view: 0 shows the whole picture, MaxZoomValue()
    // the camera's strongest digital zoom.
    int MaxZoomValue() const;
    void SetZoomValue(int value);
    int ZoomValue() const { return zoomValue_; }

    // Grabs a frame and tracks it; null when the tracker or the camera is not running or no
    // frame came. A live camera that has no new picture yet leaves the last frame as it was.
    // On the tracking thread the frame shows the newest tracked picture, and null until the
    // first one is done. Poses are placed in the world through the AR camera's transform.
    const ArFrame* UpdateTrackingState(double timestamp, const engine::Matrix4& cameraWorld);
    const ArFrame& LastFrame() const { return frame_; }

    // Waits for the running track: the tracker is the caller's until the next frame.
    ImageTracker& Tracker();

private:
    // A picture handed to the tracking thread, and later what was found in it.
    struct Job {
        cv::Mat image;
        double timestamp = 0.0;
        double fieldOfView = 60.0;
        double grabMs = 0.0;
        double trackMs = 0.0;
        // Relative to the AR camera: the world transform comes in the frame that shows it.
        std::vector<ArTrackable> found;
        // What the track threw, if it did.
        std::exception_ptr failure;
    };

    const ArFrame* TrackInFrame(double timestamp, const engine::Matrix4& cameraWorld);
    const ArFrame* TrackOnThread(double timestamp, const engine::Matrix4& cameraWorld);
    // Whether the picture could be had; sets the tracker's field of view to the camera's.
    bool GrabPicture(double& fieldOfView);
    // The tracker's plates in camera space, scaled to their printed width.
    std::vector<ArTrackable> Found(const TrackingState& state) const;
    void Show(Job& job, const engine::Matrix4& cameraWorld);
    // Until the tracking thread is idle, so the tracker is the main thread's again: a picture
    // it has not taken yet is taken back (nothing to show for it), one it is tracking is
    // waited for and its result stays to be shown.
    void WaitIdle();
    // Waits likewise and drops that result.
    void DropPending();
    void EndThread();

    std::unique_ptr<Camera> camera_;
    ImageTracker tracker_;
    std::vector<std::string> queued_;
    std::vector<std::future<std::vector<base::Result<std::vector<TargetData>>>>> loads_;
    std::vector<std::string> loadErrors_;
    int zoomValue_ = 0;
    cv::Mat grabbed_;
    ArFrame frame_;

    // What the scene's thread and the tracking thread share, all guarded by `mutex`; the
    // tracker is the thread's from the moment it takes `job` until its result is in `done`.
    // Shared with the thread, which may start late (in the browser, once the page's event loop
    // runs, when the pool of threads is used up), so that a session gone by then is not touched.
    struct Handover {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable finished;
        std::optional<Job> job;
        std::optional<Job> done;
        bool busy = false;
        bool quit = false;
    };
    static void RunThread(ArSession* session, const std::shared_ptr<Handover>& handover);

    // `threaded_` and `pending_` belong to the scene's thread.
    bool threaded_ = false;
    bool pending_ = false;
    std::thread thread_;
    std::shared_ptr<Handover> handover_;
};

} // namespace tracking
