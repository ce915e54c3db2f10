#include "platform/tracking/TargetBuilder.h"

#include "platform/tracking/detail/BinaryIndex.h"
#include "platform/tracking/detail/Features.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tracking {

namespace detail {

cv::Ptr<cv::ORB> MakeOrb(int features, int levels, int cornerThreshold) {
    return cv::ORB::create(features, 1.2f, levels, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31,
                           cornerThreshold);
}

} // namespace detail

namespace {

cv::Mat ToGray(const cv::Mat& image) {
    cv::Mat gray;
    if (image.channels() == 1) {
        gray = image;
    } else if (image.channels() == 4) {
        cv::cvtColor(image, gray, cv::COLOR_BGRA2GRAY);
    } else {
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    }
    return gray;
}

cv::Mat Reduce(const cv::Mat& gray, int longSide, float& factor) {
    const int side = std::max(gray.cols, gray.rows);
    factor = side > longSide ? static_cast<float>(side) / static_cast<float>(longSide) : 1.0f;
    if (factor == 1.0f) {
        return gray.clone();
    }
    cv::Mat out;
    cv::resize(gray, out,
               cv::Size(std::max(1, cvRound(gray.cols / factor)),
                        std::max(1, cvRound(gray.rows / factor))),
               0, 0, cv::INTER_AREA);
    factor = static_cast<float>(gray.cols) / static_cast<float>(out.cols);
    return out;
}

// Adds features of a view made by the affine map A (reduced image to view), mapped back to
// source pixels.
void AddView(const cv::Mat& reduced, float factor, const cv::Matx23f& A, cv::Size viewSize,
             int features, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) {
    cv::Mat view;
    cv::warpAffine(reduced, view, A, viewSize, cv::INTER_AREA, cv::BORDER_CONSTANT, 0);
    cv::Mat mask(viewSize, CV_8U, cv::Scalar(0));
    std::vector<cv::Point> quad;
    const cv::Point2f c[4] = {{0, 0},
                              {static_cast<float>(reduced.cols), 0},
                              {static_cast<float>(reduced.cols), static_cast<float>(reduced.rows)},
                              {0, static_cast<float>(reduced.rows)}};
    for (const cv::Point2f& p : c) {
        quad.emplace_back(cvRound(A(0, 0) * p.x + A(0, 1) * p.y + A(0, 2)),
                          cvRound(A(1, 0) * p.x + A(1, 1) * p.y + A(1, 2)));
    }
    cv::fillConvexPoly(mask, quad, cv::Scalar(255));
    cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 3);
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    detail::MakeOrb(features)->detectAndCompute(view, mask, kps, desc);
    cv::Matx23f inv;
    cv::invertAffineTransform(A, inv);
    for (cv::KeyPoint& k : kps) {
        const cv::Point2f r(inv(0, 0) * k.pt.x + inv(0, 1) * k.pt.y + inv(0, 2),
                            inv(1, 0) * k.pt.x + inv(1, 1) * k.pt.y + inv(1, 2));
        k.pt = detail::FromReduced(r, factor);
        k.size *= factor;
        keypoints.push_back(k);
    }
    if (!desc.empty()) {
        descriptors.push_back(desc);
    }
}

// Share of the plate (5x5 cells) that carries features; an even spread keeps the pose stable
// when part of the plate is covered or outside the frame.
float Coverage(const TargetData& t) {
    constexpr int kCells = 5;
    int cells[kCells][kCells] = {};
    for (const cv::KeyPoint& k : t.keypoints) {
        const int cx = std::clamp(static_cast<int>(k.pt.x * kCells / t.width), 0, kCells - 1);
        const int cy = std::clamp(static_cast<int>(k.pt.y * kCells / t.height), 0, kCells - 1);
        ++cells[cy][cx];
    }
    int used = 0;
    for (auto& row : cells) {
        for (int n : row) {
            used += n >= 3 ? 1 : 0;
        }
    }
    return static_cast<float>(used) / (kCells * kCells);
}

int BaseRating(const TargetData& t, int expected) {
    const float richness = std::min(1.0f, static_cast<float>(t.keypoints.size()) /
                                              (0.8f * static_cast<float>(expected)));
    return cvRound(100.0f * (0.4f * richness + 0.6f * Coverage(t)));
}

} // namespace

TargetBuilder::TargetBuilder(TargetBuildOptions options) : options_(options) {}

base::Result<TargetData> TargetBuilder::Build(const cv::Mat& image, const std::string& name,
                                              float physicalWidth) const {
    if (image.empty()) {
        return base::Result<TargetData>::Fail("empty image for target " + name);
    }
    if (name.empty()) {
        return base::Result<TargetData>::Fail("a target needs a name");
    }
    if (!(physicalWidth > 0.0f)) {
        return base::Result<TargetData>::Fail("the physical width must be positive");
    }
    if (std::min(image.cols, image.rows) < 64) {
        return base::Result<TargetData>::Fail("image of target " + name + " is too small");
    }
    const cv::Mat gray = ToGray(image);
    TargetData t;
    t.name = name;
    t.width = gray.cols;
    t.height = gray.rows;
    t.physicalWidth = physicalWidth;

    float k = 1.0f;
    const cv::Mat reduced = Reduce(gray, options_.featureLongSide, k);
    AddView(reduced, k, cv::Matx23f(1, 0, 0, 0, 1, 0), reduced.size(), options_.frontalFeatures,
            t.keypoints, t.descriptors);
    const int frontal = static_cast<int>(t.keypoints.size());
    if (options_.smallLongSide > 0 && options_.smallFeatures > 0) {
        float ks = 1.0f;
        const cv::Mat small = Reduce(gray, options_.smallLongSide, ks);
        AddView(small, ks, cv::Matx23f(1, 0, 0, 0, 1, 0), small.size(), options_.smallFeatures,
                t.keypoints, t.descriptors);
    }
    // A steep view compresses the plate across its tilt axis. Directions spread over half a
    // turn cover all tilt axes, since the descriptor itself is rotation invariant; the steeper
    // the compression, the less a view matches a tilt axis between two directions, so the
    // more directions it needs.
    const float s = options_.tiltedCompression;
    const int directions = std::max(1, options_.tiltedDirections);
    for (int i = 0; i < directions; ++i) {
        const float a =
            static_cast<float>(i) * static_cast<float>(CV_PI) / static_cast<float>(directions);
        const float c = std::cos(a), n = std::sin(a);
        // Rotate by a, compress x by s, rotate back: a compression along direction a.
        const cv::Matx22f R(c, -n, n, c);
        const cv::Matx22f S(s, 0, 0, 1);
        const cv::Matx22f L = R * S * R.t();
        // Place the compressed plate inside a canvas that holds it whole.
        const cv::Point2f corners[4] = {
            {0, 0},
            {static_cast<float>(reduced.cols), 0},
            {static_cast<float>(reduced.cols), static_cast<float>(reduced.rows)},
            {0, static_cast<float>(reduced.rows)}};
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (const cv::Point2f& p : corners) {
            const cv::Vec2f q = L * cv::Vec2f(p.x, p.y);
            minX = std::min(minX, q[0]);
            minY = std::min(minY, q[1]);
            maxX = std::max(maxX, q[0]);
            maxY = std::max(maxY, q[1]);
        }
        const cv::Matx23f A(L(0, 0), L(0, 1), -minX, L(1, 0), L(1, 1), -minY);
        AddView(reduced, k, A, cv::Size(cvCeil(maxX - minX), cvCeil(maxY - minY)),
                options_.tiltedFeatures, t.keypoints, t.descriptors);
    }
    if (frontal < 20) {
        return base::Result<TargetData>::Fail("target " + name + " has too few features (" +
                                              std::to_string(frontal) + ")");
    }

    float tk = 1.0f;
    t.templateImage = Reduce(gray, options_.templateLongSide, tk);
    t.templateScale = tk;
    TargetData frontalOnly = t;
    frontalOnly.keypoints.resize(static_cast<std::size_t>(frontal));
    t.rating = std::clamp(BaseRating(frontalOnly, options_.frontalFeatures), 0, 100);
    return t;
}

base::Result<TargetData> TargetBuilder::BuildFromFile(const std::string& path,
                                                      float physicalWidth) const {
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (image.empty()) {
        return base::Result<TargetData>::Fail("cannot read image " + path);
    }
    return Build(image, std::filesystem::path(path).stem().string(), physicalWidth);
}

void TargetBuilder::RateSet(std::vector<TargetData>& targets) {
    if (targets.empty()) {
        return;
    }
    cv::Mat all;
    std::vector<int> owner;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        all.push_back(targets[i].descriptors);
        owner.insert(owner.end(), static_cast<std::size_t>(targets[i].descriptors.rows),
                     static_cast<int>(i));
    }
    // The same index as the tracker's, so a plate rated distinct is also told apart there.
    detail::BinaryIndex index;
    index.Build(all);
    // A descriptor closer than this to another plate's descriptor is a likely false match.
    constexpr int kConfusingDistance = 40;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        TargetData& t = targets[i];
        const int base = BaseRating(t, 500);
        std::vector<int> counts(targets.size(), 0);
        if (targets.size() > 1 && t.descriptors.rows > 0) {
            cv::Mat indices, dists;
            // Every second feature is a fair sample and halves the cost for large sets.
            cv::Mat sample;
            for (int r = 0; r < t.descriptors.rows; r += 2) {
                sample.push_back(t.descriptors.row(r));
            }
            index.KnnSearch(sample, 6, indices, dists);
            for (int r = 0; r < indices.rows; ++r) {
                for (int c = 0; c < indices.cols; ++c) {
                    const int j = indices.at<int>(r, c);
                    if (j < 0 || owner[static_cast<std::size_t>(j)] == static_cast<int>(i)) {
                        continue;
                    }
                    if (dists.at<int>(r, c) <= kConfusingDistance) {
                        ++counts[static_cast<std::size_t>(owner[static_cast<std::size_t>(j)])];
                    }
                    break;
                }
            }
        }
        const int worst = *std::max_element(counts.begin(), counts.end());
        const int queried = (t.descriptors.rows + 1) / 2;
        t.confusion = queried > 0 ? static_cast<float>(worst) / static_cast<float>(queried) : 1.0f;
        // A few per cent of chance matches is normal; a plate sharing a fifth of its features
        // with another is as good as unusable.
        const float penalty = std::clamp((t.confusion - 0.02f) / 0.18f, 0.0f, 1.0f);
        t.rating =
            std::clamp(cvRound(static_cast<float>(std::min(base, 100)) * (1.0f - penalty)), 0, 100);
    }
}

} // namespace tracking
