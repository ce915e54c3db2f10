/*
 * Maps plates into the frame with a homography and judges the quads that result: their shape, how
 * much of them is visible and how far two overlap. These checks rest on the signed area from
 * QuadArea, positive for corners in the order ProjectCorners takes them. A mirrored or collapsed
 * quad is therefore rejected, or counts as neither visible nor overlapping.
 */
#include "platform/tracking/detail/Geometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace tracking::detail {

Quad ProjectCorners(const cv::Matx33d& H, int width, int height) {
    const cv::Point2f src[4] = {{0, 0},
                                {static_cast<float>(width), 0},
                                {static_cast<float>(width), static_cast<float>(height)},
                                {0, static_cast<float>(height)}};
    Quad out;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = H * cv::Vec3d(src[i].x, src[i].y, 1.0);
        const double w = std::abs(p[2]) > 1e-12 ? p[2] : 1e-12;
        out[static_cast<std::size_t>(i)] =
            cv::Point2f(static_cast<float>(p[0] / w), static_cast<float>(p[1] / w));
    }
    return out;
}

std::vector<cv::Point2f> Project(const cv::Matx33d& H, const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point2f> out;
    if (!points.empty()) {
        cv::perspectiveTransform(points, out, cv::Mat(H));
    }
    return out;
}

// Shoelace sum over the edges. Corners (0,0), (4,0), (4,3), (0,3) add 0 + 12 + 12 + 0, giving 12;
// the reverse order gives -12.
double QuadArea(const Quad& quad) {
    double a = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f& p = quad[i];
        const cv::Point2f& q = quad[(i + 1) % 4];
        a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return 0.5 * a;
}

bool IsPlausibleQuad(const Quad& quad, cv::Size frame, double targetAspect) {
    // Image coordinates have y down, so a plate seen from the front winds clockwise (positive).
    for (std::size_t i = 0; i < 4; ++i) {
        // The cross product of two successive edges is positive at each corner of a convex quad; a
        // dent, a mirrored view or three corners in line fails.
        const cv::Point2f a = quad[(i + 1) % 4] - quad[i];
        const cv::Point2f b = quad[(i + 2) % 4] - quad[(i + 1) % 4];
        if (static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x <= 0.0) {
            return false;
        }
    }
    const double area = QuadArea(quad);
    const double frameArea = static_cast<double>(frame.width) * frame.height;
    // The upper limit lies above one frame because a near plate can reach far past the borders.
    // For a 640x480 frame the area must be between 3072 and 1843200 pixels.
    if (area < 0.01 * frameArea || area > 6.0 * frameArea) {
        return false;
    }
    double side[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f d = quad[(i + 1) % 4] - quad[i];
        side[i] = std::hypot(d.x, d.y);
    }
    // Opposite sides shrink together only so far under perspective.
    if (std::min(side[0], side[2]) < 0.2 * std::max(side[0], side[2]) ||
        std::min(side[1], side[3]) < 0.2 * std::max(side[1], side[3])) {
        return false;
    }
    // A plate twice as wide as high, seen with sides of 100 and 200 pixels, has aspect 0.5 and
    // ratio 0.25, which still passes as a steep view.
    const double aspect = (side[0] + side[2]) / std::max(1e-6, side[1] + side[3]);
    const double ratio = aspect / targetAspect;
    return ratio > 0.15 && ratio < 1.0 / 0.15;
}

double VisibleFraction(const Quad& quad, cv::Size frame) {
    const double area = QuadArea(quad);
    if (area <= 0.0) {
        return 0.0;
    }
    const std::vector<cv::Point2f> q(quad.begin(), quad.end());
    const std::vector<cv::Point2f> r = {
        {0, 0},
        {static_cast<float>(frame.width), 0},
        {static_cast<float>(frame.width), static_cast<float>(frame.height)},
        {0, static_cast<float>(frame.height)}};
    std::vector<cv::Point2f> inter;
    // The last argument makes a quad lying wholly inside the frame count; without it such a plate
    // would have no intersection.
    const double inside = cv::intersectConvexConvex(q, r, inter, true);
    return std::clamp(inside / area, 0.0, 1.0);
}

double OverlapRatio(const Quad& a, const Quad& b) {
    const double aa = QuadArea(a);
    const double ab = QuadArea(b);
    if (aa <= 0.0 || ab <= 0.0) {
        return 0.0;
    }
    const std::vector<cv::Point2f> qa(a.begin(), a.end());
    const std::vector<cv::Point2f> qb(b.begin(), b.end());
    std::vector<cv::Point2f> inter;
    const double i = cv::intersectConvexConvex(qa, qb, inter, true);
    // Dividing by the smaller area gives 1 for a small plate wholly inside a large one, however
    // much their sizes differ.
    return i / std::min(aa, ab);
}

} // namespace tracking::detail
