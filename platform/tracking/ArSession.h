#pragma once

#include "platform/tracking/ArFrame.h"
#include "platform/tracking/Camera.h"
#include "platform/tracking/ImageTracker.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace tracking {

// The camera and the image tracker of one AR scene, and what they made of the latest frame.
class ArSession {
public:
    // A null camera stands for one that could not be opened: it never starts.
    explicit ArSession(std::unique_ptr<Camera> camera);
    ~ArSession();
    ArSession(const ArSession&) = delete;
    ArSession& operator=(const ArSession&) = delete;

    void StartTracker() { tracker_.Start(); }
    void StopTracker() { tracker_.Stop(); }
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

    bool StartCamera();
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
    // Poses are placed in the world through the AR camera's transform.
    const ArFrame* UpdateTrackingState(double timestamp, const engine::Matrix4& cameraWorld);
    const ArFrame& LastFrame() const { return frame_; }

    ImageTracker& Tracker() { return tracker_; }

private:
    std::unique_ptr<Camera> camera_;
    ImageTracker tracker_;
    std::vector<std::string> queued_;
    std::vector<std::future<std::vector<base::Result<std::vector<TargetData>>>>> loads_;
    std::vector<std::string> loadErrors_;
    int zoomValue_ = 0;
    cv::Mat grabbed_;
    ArFrame frame_;
};

} // namespace tracking
