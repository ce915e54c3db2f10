#pragma once

#include "platform/media/Image.h"

#include <opencv2/core.hpp>

namespace tracking::detail {

// Grey views of frames; the tracker works on intensity only. A grey frame is passed through,
// anything else is converted into buffer, which keeps its memory from frame to frame.
cv::Mat ToGray(const cv::Mat& frame, cv::Mat& buffer);
cv::Mat ToGray(const media::Image& frame, cv::Mat& buffer);

} // namespace tracking::detail
