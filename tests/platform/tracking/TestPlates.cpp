/*
 * Loads plate pictures from disk, shrinks them and builds a tracking target from each, so that
 * tests share ready-made input. Paths from PlateFiles go into BuildSet, which fills two parallel
 * vectors: plates[i] and targets[i] come from the same file. SmallSet and FullSet keep their
 * result in a function-local static, so the costly build runs on first use and later callers get
 * the same object.
 */
#include "TestPlates.h"

#include "platform/tracking/TargetBuilder.h"
#include "tests/support/Plates.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tracking::test {

std::string PlatesDir() {
    return apptest::PlatesDir().string();
}

std::vector<std::string> PlateFiles() {
    std::vector<std::string> files;
    for (const char* group : {"birds", "flora", "founders"}) {
        const std::filesystem::path folder = std::filesystem::path(PlatesDir()) / group;
        // The error code keeps a missing folder from throwing; the group is skipped and the caller
        // sees a shorter list.
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        std::vector<std::string> inGroup;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            if (e.path().extension() == ".jpg") {
                inGroup.push_back(e.path().string());
            }
        }
        // Directory iteration has no defined order. Sorting inside each group keeps the groups in
        // their listed order and makes indices repeatable.
        std::sort(inGroup.begin(), inGroup.end());
        files.insert(files.end(), inGroup.begin(), inGroup.end());
    }
    return files;
}

PlateSet BuildSet(const std::vector<std::string>& files, int longSide) {
    PlateSet set;
    TargetBuilder builder;
    for (const std::string& f : files) {
        cv::Mat image = cv::imread(f, cv::IMREAD_COLOR);
        if (image.empty()) {
            ADD_FAILURE() << "cannot read plate " << f;
            continue;
        }
        // A 2000 x 1500 picture with longSide 512 gives k = 0.256 and becomes 512 x 384. A 300 x
        // 200 one gives k above 1 and keeps its size.
        const double k = static_cast<double>(longSide) / std::max(image.cols, image.rows);
        if (k < 1.0) {
            cv::resize(image, image, cv::Size(), k, k, cv::INTER_AREA);
        }
        SyntheticPlate plate;
        plate.name = std::filesystem::path(f).stem().string();
        plate.image = image;
        base::Result<TargetData> target = builder.Build(image, plate.name, 0.3f);
        if (!target) {
            // A failed build drops the picture before either vector grows, which keeps their
            // indices matched.
            ADD_FAILURE() << target.Error();
            continue;
        }
        set.plates.push_back(plate);
        set.targets.push_back(std::move(target.Value()));
    }
    // Rating takes the whole set at once, so it has to wait until the last target is in.
    TargetBuilder::RateSet(set.targets);
    return set;
}

const PlateSet& SmallSet() {
    static const PlateSet set = [] {
        const std::vector<std::string> all = PlateFiles();
        std::vector<std::string> some;
        // Two birds, two flora plates and a founder's card.
        for (const char* name : {"Aves_plate001", "Aves_plate017", "flor04", "flor12", "velmar1"}) {
            // Names drive the outer loop, so the set follows the order of the names. A name
            // without a file adds nothing, which the size check below notices.
            for (const std::string& f : all) {
                if (std::filesystem::path(f).stem() == name) {
                    some.push_back(f);
                }
            }
        }
        return BuildSet(some, 512);
    }();
    // This check stands outside the static initialiser, so each calling test fails when plates are
    // missing, not just the one that triggered the build.
    if (set.plates.size() < 5) {
        ADD_FAILURE() << "the shared plates are missing under " << PlatesDir();
    }
    return set;
}

const PlateSet& FullSet() {
    static const PlateSet set = BuildSet(PlateFiles(), 400);
    if (set.plates.size() < 72) {
        ADD_FAILURE() << "expected 72 shared plates under " << PlatesDir() << ", found "
                      << set.plates.size();
    }
    return set;
}

double CornerError(const std::array<cv::Point2f, 4>& a, const std::array<cv::Point2f, 4>& b) {
    double sum = 0.0;
    // Corners are paired by index, so both arrays need the same corner order. If each corner is
    // off by (3, 4), the result is 5.
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f d = a[i] - b[i];
        sum += std::hypot(d.x, d.y);
    }
    return sum / 4.0;
}

} // namespace tracking::test
