#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace tracking {

// Everything the tracker knows about one printed plate.
struct TargetData {
    std::string name;
    // Size of the source image in pixels; keypoints and corners use these coordinates.
    int width = 0;
    int height = 0;
    // Printed width in metres; the pose is expressed in metres.
    float physicalWidth = 0.2f;
    // Quality 0-100, including how easily the plate is confused with the rest of its set.
    int rating = 0;
    // The largest share of this plate's features that also match one other plate.
    float confusion = 0.0f;
    std::vector<cv::KeyPoint> keypoints;
    // One binary descriptor row (CV_8U) per keypoint.
    cv::Mat descriptors;
    // A reduced grey copy used to refine and verify the pose; template pixel p maps to target
    // pixel (p + 0.5) * templateScale - 0.5.
    cv::Mat templateImage;
    float templateScale = 1.0f;

    float PhysicalHeight() const {
        return width > 0 ? physicalWidth * static_cast<float>(height) / static_cast<float>(width)
                         : 0.0f;
    }
};

} // namespace tracking
