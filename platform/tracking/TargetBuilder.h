#pragma once

#include "platform/tracking/Result.h"
#include "platform/tracking/TargetData.h"

#include <string>
#include <vector>

namespace tracking {

// Ratings below this are flagged: the plate is likely to be found late, lost early or confused.
inline constexpr int kLowRatingThreshold = 75;

struct TargetBuildOptions {
    // The plate is reduced to this long side before features are computed.
    int featureLongSide = 640;
    // Features from the frontal view (the detector's pyramid covers the scales).
    int frontalFeatures = 400;
    // Features from each simulated steep view, so that tilted plates are still found. A view
    // compresses the plate across one of tiltedDirections evenly spread axes; the compression
    // is that of a plate seen at about 66 degrees, so that views near 70 degrees still match.
    int tiltedFeatures = 67;
    float tiltedCompression = 0.40f;
    int tiltedDirections = 8;
    int templateLongSide = 320;
    // Features of the plate seen small (a wall of plates a few steps away): the frontal view's
    // pyramid ends near a quarter of featureLongSide, below which its features do not match.
    int smallLongSide = 200;
    int smallFeatures = 100;
};

class TargetBuilder {
public:
    explicit TargetBuilder(TargetBuildOptions options = {});

    // Computes the features of one plate; the rating here ignores the rest of the set.
    Result<TargetData> Build(const cv::Mat& image, const std::string& name,
                             float physicalWidth) const;
    // The target name is the file's stem.
    Result<TargetData> BuildFromFile(const std::string& path, float physicalWidth) const;

    // Rates every target of a set, counting how strongly it matches the other targets.
    static void RateSet(std::vector<TargetData>& targets);

private:
    TargetBuildOptions options_;
};

} // namespace tracking
