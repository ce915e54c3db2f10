#include "platform/tracking/DeviceCamera.h"

namespace tracking {

DeviceCamera::DeviceCamera(int index, int width, int height, double fov)
    : index_(index), width_(width), height_(height), fov_(fov) {}

bool DeviceCamera::Start() {
    if (capture_.isOpened()) {
        return true;
    }
    if (!capture_.open(index_, cv::CAP_V4L2)) {
        return false;
    }
    capture_.set(cv::CAP_PROP_FRAME_WIDTH, width_);
    capture_.set(cv::CAP_PROP_FRAME_HEIGHT, height_);
    // The device may pick another mode; report what it delivers.
    width_ = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH));
    height_ = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
    return true;
}

void DeviceCamera::Stop() {
    capture_.release();
}

bool DeviceCamera::GrabRaw(cv::Mat& frame) {
    return capture_.isOpened() && capture_.read(frame);
}

} // namespace tracking
