#include "platform/tracking/detail/RuntimeTarget.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace tracking::detail {

namespace {

// Fills the alignment image's tone region and histogram from its points.
void SetToneRegion(AlignImage& a) {
    if (a.points.empty()) {
        return;
    }
    a.toneRegion = PixelBox(a.points, a.image.size());
    AddHistogram(a.image(a.toneRegion), a.toneHistogram);
}

} // namespace

RuntimeTarget MakeRuntimeTarget(TargetData t) {
    RuntimeTarget rt;
    const double s = t.templateScale;
    // The alignment compares the plate as printed with the frame brought to the plate's
    // tones. Equalising both would stretch the narrow tones of blank paper over much of the
    // range and turn camera noise in a wide margin into texture that moves the points.
    AlignImage& full = rt.align[kFullResolution];
    full.toTarget = cv::Matx33d(s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5, 0, 0, 1);
    full.image = t.templateImage;
    cv::goodFeaturesToTrack(full.image, full.points, 100, 0.005, 12, cv::noArray(), 5);
    cv::buildOpticalFlowPyramid(full.image, full.pyramid, kRefineWindow, 2);
    SetToneRegion(full);
    // Pixel i of a halved image is centred on pixel 2i of the full one.
    AlignImage& half = rt.align[kHalfResolution];
    half.toTarget = full.toTarget * cv::Matx33d(2, 0, 0, 0, 2, 0, 0, 0, 1);
    cv::pyrDown(t.templateImage, half.image);
    for (const cv::Point2f& p : full.points) {
        half.points.push_back(p * 0.5f);
    }
    cv::buildOpticalFlowPyramid(half.image, half.pyramid, kRefineWindow, 2);
    SetToneRegion(half);
    rt.data = std::move(t);
    return rt;
}

void AddHistogram(const cv::Mat& image, Histogram& h) {
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* p = image.ptr<std::uint8_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            ++h[p[x]];
        }
    }
}

void Bounds(const std::vector<cv::Point2f>& points, cv::Point2f& lo, cv::Point2f& hi) {
    lo = hi = points.front();
    for (const cv::Point2f& q : points) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
}

cv::Rect PixelBox(const std::vector<cv::Point2f>& points, cv::Size image) {
    cv::Point2f lo, hi;
    Bounds(points, lo, hi);
    return cv::Rect(cv::Point(cvFloor(lo.x), cvFloor(lo.y)),
                    cv::Point(cvCeil(hi.x) + 1, cvCeil(hi.y) + 1)) &
           cv::Rect(cv::Point(0, 0), image);
}

} // namespace tracking::detail
