#pragma once

#include "platform/tracking/Camera.h"

#include <opencv2/videoio.hpp>

namespace tracking {

// A real camera through V4L2.
class DeviceCamera : public Camera {
public:
    explicit DeviceCamera(int index, int width = 640, int height = 480, double fov = 60.0);

    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return capture_.isOpened(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double NativeFieldOfView() const override { return fov_; }

protected:
    bool GrabRaw(cv::Mat& frame) override;

private:
    int index_;
    int width_;
    int height_;
    double fov_;
    cv::VideoCapture capture_;
};

} // namespace tracking
