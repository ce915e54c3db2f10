/*
 * Turns raw frames from a derived camera into zoomed ones by enlarging a centred crop, and narrows
 * the reported field of view to match.
 */
#include "platform/tracking/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

namespace tracking {

bool Camera::Grab(cv::Mat& frame) {
    cv::Mat raw;
    if (!GrabRaw(raw) || raw.empty()) {
        return false;
    }
    if (zoom_ <= 1.0) {
        frame = raw;
        return true;
    }
    const int w = std::max(1, cvRound(raw.cols / zoom_));
    const int h = std::max(1, cvRound(raw.rows / zoom_));
    const cv::Rect crop((raw.cols - w) / 2, (raw.rows - h) / 2, w, h);
    cv::resize(raw(crop), frame, raw.size(), 0, 0, cv::INTER_LINEAR);
    return true;
}

double Camera::FieldOfView() const {
    // Halves the angle and converts it to radians at once. Zoom divides the tangent, not the
    // angle: 60 degrees at zoom 2 gives about 32.2, not 30.
    const double half = NativeFieldOfView() * std::numbers::pi / 360.0;
    return std::atan(std::tan(half) / zoom_) * 360.0 / std::numbers::pi;
}

void Camera::SetMaxZoom(double maxZoom) {
    maxZoom_ = std::max(1.0, maxZoom);
    SetZoom(zoom_);
}

void Camera::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, 1.0, maxZoom_);
}

} // namespace tracking
