#pragma once

#include "platform/tracking/Camera.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <opencv2/videoio.hpp>
#include <thread>

namespace tracking {

// A real camera through V4L2. A thread of its own reads the device, so a camera slower than the
// scene does not hold up its frames: Grab() takes the newest picture, waiting only when none
// has come since the last one.
class DeviceCamera : public Camera {
public:
    explicit DeviceCamera(int index, int width = 640, int height = 480, double fov = 60.0);
    ~DeviceCamera() override;
    DeviceCamera(const DeviceCamera&) = delete;
    DeviceCamera& operator=(const DeviceCamera&) = delete;

    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return running_; }
    bool FrameWaiting() const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double NativeFieldOfView() const override { return fov_; }

protected:
    bool GrabRaw(cv::Mat& frame) override;

private:
    void Read();

    int index_;
    int width_;
    int height_;
    double fov_;
    cv::VideoCapture capture_;
    std::thread reader_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    cv::Mat latest_;
    bool fresh_ = false;
    bool failed_ = false;
};

} // namespace tracking
