#pragma once

#include "platform/tracking/TargetData.h"

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace tracking::detail {

using Histogram = std::array<int, 256>;

// The window of the alignment's flow; the template pyramids are built for it.
inline const cv::Size kRefineWindow(11, 11);

// The plate's image as the alignment compares it with the frame, at one resolution: the plate
// as printed, with the frame brought to its tones.
struct AlignImage {
    cv::Matx33d toTarget; // its pixels to target pixels
    cv::Mat image;
    std::vector<cv::Mat> pyramid;
    std::vector<cv::Point2f> points;
    // The tone histogram over the box of all its points, the region usually compared.
    cv::Rect toneRegion;
    Histogram toneHistogram{};
};

// The template at full and at half resolution. A new plate is aligned at full resolution; a
// followed plate that is small in the frame at half, where the frame holds little finer detail
// of it and the work is a quarter.
constexpr std::size_t kFullResolution = 0;
constexpr std::size_t kHalfResolution = 1;

// A loaded plate with what the alignment needs of it.
struct RuntimeTarget {
    TargetData data;
    std::array<AlignImage, 2> align;
};

// The plate with its alignment images at both resolutions.
RuntimeTarget MakeRuntimeTarget(TargetData data);

void AddHistogram(const cv::Mat& image, Histogram& h);
// The smallest and largest coordinates of some points (not empty).
void Bounds(const std::vector<cv::Point2f>& points, cv::Point2f& lo, cv::Point2f& hi);
// The pixels covering some points (not empty), within an image of the given size.
cv::Rect PixelBox(const std::vector<cv::Point2f>& points, cv::Size image);

} // namespace tracking::detail
