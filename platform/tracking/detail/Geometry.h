#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <vector>

namespace tracking::detail {

using Quad = std::array<cv::Point2f, 4>;

Quad ProjectCorners(const cv::Matx33d& H, int width, int height);
std::vector<cv::Point2f> Project(const cv::Matx33d& H, const std::vector<cv::Point2f>& points);
// A plausible view of a flat rectangle: convex, not too small, no side collapsed.
bool IsPlausibleQuad(const Quad& quad, cv::Size frame, double targetAspect);
// Share of the quad's area inside the frame.
double VisibleFraction(const Quad& quad, cv::Size frame);
double QuadArea(const Quad& quad);
double OverlapRatio(const Quad& a, const Quad& b);

} // namespace tracking::detail
