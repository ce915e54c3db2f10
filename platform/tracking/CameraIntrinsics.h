/*
 * Derives pinhole camera values from a picture size and a horizontal field of view, and gives them
 * as a 3x3 matrix.
 */
#pragma once

#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>

namespace tracking {

// A pinhole camera without distortion, centred, with square pixels.
struct CameraIntrinsics {
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;

    static CameraIntrinsics FromFieldOfView(int width, int height, double horizontalFovDeg) {
        CameraIntrinsics k;
        // Dividing by 360 halves the angle and turns it into radians: 640 pixels at 60 degrees
        // give 320 / tan(30 degrees) = 554.3.
        k.fx = (width / 2.0) / std::tan(horizontalFovDeg * std::numbers::pi / 360.0);
        k.fy = k.fx;
        k.cx = width / 2.0;
        k.cy = height / 2.0;
        return k;
    }
    cv::Matx33d Matrix() const { return {fx, 0, cx, 0, fy, cy, 0, 0, 1}; }
};

} // namespace tracking
