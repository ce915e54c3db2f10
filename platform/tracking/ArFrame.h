#pragma once

#include "platform/engine/Math.h"
#include "platform/tracking/CameraIntrinsics.h"
#include "platform/tracking/TrackingState.h"

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace tracking {

// One found plate, placed in the scene.
struct ArTrackable {
    std::string name;
    int id = -1;
    // World transform of the image target: x right along the plate, z up the plate, y into it;
    // origin at the plate's centre; one unit is the plate's printed width.
    engine::Matrix4 pose;
    std::array<cv::Point2f, 4> corners; // in camera-frame pixels
};

// What the tracker made of one camera frame.
struct ArFrame {
    long number = -1;
    double timestamp = 0.0;
    cv::Mat image; // BGR, the picture the plates were found in
    CameraIntrinsics intrinsics;
    engine::Matrix4 cameraWorld; // where the AR camera stood
    std::vector<ArTrackable> trackables;
    // Wall time spent getting the picture from the camera and finding the plates in it. With
    // the tracker on its own thread, grabMs is this frame's grab (0 when none) and trackMs the
    // thread's time on the picture first shown in this frame, not part of the frame.
    double grabMs = 0.0;
    double trackMs = 0.0;
};

} // namespace tracking
