/*
 * Passes pictures from a reader thread to the caller through a single slot, latest_, guarded by
 * mutex_ together with fresh_ and failed_. Start() opens the device and starts the thread, Read()
 * overwrites the slot with each new picture, and GrabRaw() empties it, so pictures not taken in
 * time are dropped. A failed read ends the thread; grabbing then fails until Stop() and Start()
 * are called.
 */
#include "platform/tracking/DeviceCamera.h"

namespace tracking {

DeviceCamera::DeviceCamera(int index, int width, int height, double fov)
    : index_(index), width_(width), height_(height), fov_(fov) {}

DeviceCamera::~DeviceCamera() {
    Stop();
}

bool DeviceCamera::Start() {
    if (running_) {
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
    {
        std::lock_guard lock(mutex_);
        latest_ = cv::Mat();
        fresh_ = false;
        failed_ = false;
    }
    // Set before the thread starts, because Read() loops only while it is true.
    running_ = true;
    reader_ = std::thread([this] { Read(); });
    return true;
}

void DeviceCamera::Stop() {
    running_ = false;
    arrived_.notify_all();
    // The reader ends after the read in progress, at most a camera frame later.
    if (reader_.joinable()) {
        reader_.join();
    }
    // The reader uses capture_ without the lock, so it is released only after the join.
    capture_.release();
    std::lock_guard lock(mutex_);
    latest_ = cv::Mat();
    fresh_ = false;
}

void DeviceCamera::Read() {
    while (running_) {
        cv::Mat frame;
        const bool ok = capture_.read(frame) && !frame.empty();
        {
            std::lock_guard lock(mutex_);
            if (ok) {
                latest_ = std::move(frame);
                fresh_ = true;
            } else {
                failed_ = true;
            }
        }
        arrived_.notify_one();
        if (!ok) {
            return;
        }
    }
}

bool DeviceCamera::FrameWaiting() const {
    std::lock_guard lock(mutex_);
    // A failure counts as waiting too, since GrabRaw() then returns at once.
    return fresh_ || failed_;
}

bool DeviceCamera::GrabRaw(cv::Mat& frame) {
    std::unique_lock lock(mutex_);
    if (!running_) {
        return false;
    }
    arrived_.wait(lock, [this] { return fresh_ || failed_ || !running_; });
    // Testing fresh_ alone lets a last good picture out even after a failure.
    if (!fresh_) {
        return false;
    }
    frame = std::move(latest_);
    latest_ = cv::Mat();
    fresh_ = false;
    return true;
}

} // namespace tracking
