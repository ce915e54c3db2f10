#pragma once

#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/TargetData.h"

#include <string>
#include <vector>

namespace tracking::test {

// The shared plate images, reduced so the tests stay fast. A missing plates folder fails the
// calling test with a message naming the folder.
struct PlateSet {
    std::vector<SyntheticPlate> plates;
    std::vector<TargetData> targets;
};

std::string PlatesDir();
// All plate files, sorted: birds, flora, founders.
std::vector<std::string> PlateFiles();
// A few plates (built once per process).
const PlateSet& SmallSet();
// Every plate (built once per process).
const PlateSet& FullSet();
PlateSet BuildSet(const std::vector<std::string>& files, int longSide);

// Mean distance of reported corners to the true ones.
double CornerError(const std::array<cv::Point2f, 4>& a, const std::array<cv::Point2f, 4>& b);

} // namespace tracking::test
