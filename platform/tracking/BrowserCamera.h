#pragma once

#include "platform/tracking/Camera.h"

#include <vector>

namespace tracking {

// The browser's camera (getUserMedia, the rear camera preferred, 640x480 asked for and
// whatever the device offers taken). The page plays it in a video element of its own; a grab
// copies the newest picture through a canvas, so the page never waits for the camera. It
// takes over the stream the permission prompt opened, when there is one, so the visitor is
// not asked twice. Runs on the browser's main thread only.
class BrowserCamera : public Camera {
public:
    explicit BrowserCamera(int width = 640, int height = 480, double fov = 60.0);
    ~BrowserCamera() override;
    BrowserCamera(const BrowserCamera&) = delete;
    BrowserCamera& operator=(const BrowserCamera&) = delete;

    // Starts the camera and answers at once; the pictures come once the browser has it.
    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return running_; }
    // A picture not grabbed yet, or the camera's failure.
    bool FrameWaiting() const override;
    // The page's frame must not wait for the tracker.
    bool PrefersTrackingThread() const override { return true; }
    // The size asked for until the first picture, then the camera's own.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double NativeFieldOfView() const override { return fov_; }
    // Why the browser gave no camera (empty while none failed).
    const std::string& Error() const { return error_; }

protected:
    bool GrabRaw(cv::Mat& frame) override;

private:
    int width_;
    int height_;
    double fov_;
    bool running_ = false;
    std::vector<unsigned char> rgba_;
    std::string error_;
};

} // namespace tracking
