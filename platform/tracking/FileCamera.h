#pragma once

#include "platform/tracking/Camera.h"

#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

namespace tracking {

// Frames from a video file, or from the image files of a folder in name order.
class FileCamera : public Camera {
public:
    explicit FileCamera(std::string path, double fov = 60.0);

    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return running_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double NativeFieldOfView() const override { return fov_; }
    const std::string& Error() const { return error_; }

protected:
    bool GrabRaw(cv::Mat& frame) override;

private:
    std::string path_;
    double fov_;
    bool running_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::string> files_;
    std::size_t next_ = 0;
    cv::VideoCapture video_;
    cv::Mat first_;
    std::string error_;
};

} // namespace tracking
