#pragma once

#include <opencv2/features2d.hpp>

namespace tracking::detail {

// The corner threshold targets are built with: low, so that plates printed in soft tones still
// give features.
constexpr int kLowCornerThreshold = 12;
// The one frames are searched with first: the strongest corners, which are what a search keeps,
// are found in two thirds of the time.
constexpr int kStrongCornerThreshold = 20;

// The detector shared by target building and frame detection, so descriptors agree.
cv::Ptr<cv::ORB> MakeOrb(int features, int levels = 8, int cornerThreshold = kLowCornerThreshold);

// Maps a point of an image reduced by factor k (source pixels per reduced pixel) back to the
// source, keeping pixel centres aligned.
inline cv::Point2f FromReduced(cv::Point2f p, float k) {
    return {(p.x + 0.5f) * k - 0.5f, (p.y + 0.5f) * k - 0.5f};
}

} // namespace tracking::detail
