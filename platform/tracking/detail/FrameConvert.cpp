/*
 * Brings frames and images to the single grey channel the tracker compares, and gives an empty
 * matrix for empty input.
 */
#include "platform/tracking/detail/FrameConvert.h"

#include <opencv2/imgproc.hpp>

namespace tracking::detail {

cv::Mat ToGray(const cv::Mat& frame, cv::Mat& buffer) {
    cv::Mat& gray = buffer;
    if (frame.empty()) {
        return {};
    }
    switch (frame.channels()) {
    case 1:
        // The result shares the frame's pixels here, where the other paths return a view of buffer
        // that the next conversion overwrites.
        return frame;
    case 4:
        cv::cvtColor(frame, gray, cv::COLOR_BGRA2GRAY);
        break;
    default:
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        break;
    }
    return gray;
}

cv::Mat ToGray(const media::Image& frame, cv::Mat& buffer) {
    if (frame.Empty()) {
        return {};
    }
    const cv::Mat rgba(frame.height, frame.width, CV_8UC4,
                       const_cast<std::uint8_t*>(frame.rgba.data()));
    cv::cvtColor(rgba, buffer, cv::COLOR_RGBA2GRAY);
    return buffer;
}

} // namespace tracking::detail
