/*
 * Draws flat plates over a cluttered backdrop and records where each one truly is. Start()
 * prepares background_, then each GrabRaw() gets a shot for frame_ from the script or from
 * DefaultMotion() and passes it to Render(). Render() fills truth_ before the hand is drawn,
 * because RenderHand() writes its coverage into those entries. Random numbers are seeded from the
 * configuration and the frame number, so a run can be repeated. reduced_ and noise_ are caches
 * that save work between frames.
 */
#include "platform/tracking/SyntheticCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace tracking {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// A cluttered but plate-free backdrop: blocks, discs and lines of random greys and colours.
cv::Mat MakeBackground(cv::Size size, std::uint64_t seed) {
    cv::RNG rng(seed * 7919u + 17u);
    cv::Mat bg(size, CV_8UC3, cv::Scalar(120, 118, 110));
    for (int i = 0; i < 60; ++i) {
        const cv::Scalar color(rng.uniform(40, 220), rng.uniform(40, 220), rng.uniform(40, 220));
        const cv::Point p(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // The upper bound of uniform() is excluded, so this gives 0, 1 or 2 and the default case
        // is the line.
        switch (rng.uniform(0, 3)) {
        case 0:
            cv::rectangle(
                bg, p,
                p + cv::Point(rng.uniform(10, size.width / 3), rng.uniform(10, size.height / 3)),
                color, cv::FILLED);
            break;
        case 1:
            cv::circle(bg, p, rng.uniform(5, size.height / 6), color, cv::FILLED, cv::LINE_AA);
            break;
        default:
            cv::line(bg, p, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
                     color, rng.uniform(1, 4), cv::LINE_AA);
            break;
        }
    }
    // A zero kernel size lets OpenCV choose it from the sigma.
    cv::GaussianBlur(bg, bg, cv::Size(0, 0), 1.2);
    return bg;
}

// A sine between -1 and 1 that repeats every period frames; with phase 0 it is 0 at t = 0 and 1 a
// quarter period later.
double Smooth(double t, double period, double phase) {
    return std::sin(2.0 * std::numbers::pi * t / period + phase);
}

} // namespace

SyntheticCamera::SyntheticCamera(SyntheticConfig config) : config_(std::move(config)) {}

bool SyntheticCamera::Start() {
    if (config_.width <= 0 || config_.height <= 0) {
        return false;
    }
    // A second Start() reuses the backdrop but sets frame_ back to 0, so the sequence plays again
    // from its first frame.
    if (background_.empty()) {
        background_ = MakeBackground(cv::Size(config_.width, config_.height), config_.seed);
    }
    running_ = true;
    frame_ = 0;
    return true;
}

// Depends on its arguments alone, so any frame can be computed without the ones before it. Each
// quantity swings with a period of its own, which keeps the combinations of position, size, tilt
// and light from repeating soon.
SyntheticShot SyntheticCamera::DefaultMotion(int frame, std::uint64_t seed, int plateCount) {
    SyntheticShot shot;
    // Leaving here with no plates also keeps the modulo below from dividing by zero.
    if (plateCount <= 0) {
        return shot;
    }
    // Seed 5 gives a phase of 1.85 radians and, with three plates, plate 2. Seeds that differ by
    // 1000 share the phase but may pick another plate.
    const double phase = static_cast<double>(seed % 1000u) * 0.37;
    const double t = frame;
    PlatePlacement p;
    p.plate = static_cast<int>(seed % static_cast<std::uint64_t>(plateCount));
    // The centre stays between 0.38 and 0.62 of the width, the area between 0.2 and 0.4 of the
    // frame and the tilt between 0 and 40 degrees.
    p.centerX = 0.5 + 0.12 * Smooth(t, 140, phase);
    p.centerY = 0.5 + 0.10 * Smooth(t, 110, phase + 1.0);
    p.areaFraction = 0.3 + 0.1 * Smooth(t, 170, phase + 2.0);
    p.tiltDeg = 20.0 + 20.0 * Smooth(t, 200, phase + 3.0);
    p.tiltAxisDeg = 90.0 * Smooth(t, 260, phase);
    p.rollDeg = 25.0 * Smooth(t, 230, phase + 0.5);
    shot.plates.push_back(p);
    shot.gain = 1.0 + 0.3 * Smooth(t, 300, phase);
    shot.gamma = 1.0 + 0.3 * Smooth(t, 350, phase + 1.0);
    shot.blurSigma = 0.5;
    return shot;
}

// Places the plate in camera space and projects its corners with a pinhole camera. The corners
// come in the order top left, top right, bottom right, bottom left of the plate itself, and
// Render() pairs them with the image corners in that order. The plate width and areaFraction must
// be above zero, as both end up as divisors.
std::array<cv::Point2f, 4> SyntheticCamera::ProjectCorners(const PlatePlacement& placement,
                                                           cv::Size plateSize, cv::Size frameSize,
                                                           double fov) {
    const double W = frameSize.width;
    const double H = frameSize.height;
    const double f = (W / 2.0) / std::tan(fov * kDeg / 2.0);
    const double aspect = static_cast<double>(plateSize.height) / plateSize.width;
    // Plate width is one unit; its frontal width in pixels sets the distance.
    const double widthPx = std::sqrt(placement.areaFraction * W * H / aspect);
    const double z = f / widthPx;
    // Undoes the projection used below: an offset in pixels times z / f is the offset in space, so
    // the plate's centre lands on centerX and centerY whatever the distance.
    const cv::Vec3d center((placement.centerX * W - W / 2.0) * z / f,
                           (placement.centerY * H - H / 2.0) * z / f, z);
    const double a = placement.tiltAxisDeg * kDeg;
    const cv::Vec3d axis(std::cos(a), std::sin(a), 0.0);
    cv::Matx33d tilt, roll;
    cv::Rodrigues(axis * (placement.tiltDeg * kDeg), tilt);
    cv::Rodrigues(cv::Vec3d(0, 0, placement.rollDeg * kDeg), roll);
    // The roll acts first, within the plate's own plane, and the tilt then turns the result about
    // an axis in the image plane. In the other order the roll would swing the direction of the
    // tilt as well.
    const cv::Matx33d R = tilt * roll;
    const cv::Vec3d local[4] = {{-0.5, -0.5 * aspect, 0},
                                {0.5, -0.5 * aspect, 0},
                                {0.5, 0.5 * aspect, 0},
                                {-0.5, 0.5 * aspect, 0}};
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = R * local[i] + center;
        // Keeps a corner at or behind the camera from dividing by zero or flipping to the other
        // side.
        const double zz = std::max(p[2], 1e-6);
        out[static_cast<std::size_t>(i)] = cv::Point2f(static_cast<float>(f * p[0] / zz + W / 2.0),
                                                       static_cast<float>(f * p[1] / zz + H / 2.0));
    }
    return out;
}

void SyntheticCamera::Render(const SyntheticShot& shot, cv::Mat& frame) {
    // A copy, since drawing into background_ itself would leave this shot's plates in every later
    // frame.
    frame = background_.clone();
    truth_.clear();
    const cv::Size frameSize(config_.width, config_.height);
    const std::vector<cv::Point2f> frameRect = {
        {0, 0},
        {static_cast<float>(config_.width), 0},
        {static_cast<float>(config_.width), static_cast<float>(config_.height)},
        {0, static_cast<float>(config_.height)}};
    for (const PlatePlacement& placement : shot.plates) {
        // A placement with an unknown plate gets no entry in truth_ either, so truth_ can be
        // shorter than shot.plates.
        if (placement.plate < 0 || placement.plate >= static_cast<int>(config_.plates.size())) {
            continue;
        }
        const SyntheticPlate& plate = config_.plates[static_cast<std::size_t>(placement.plate)];
        const std::array<cv::Point2f, 4> corners =
            ProjectCorners(placement, plate.image.size(), frameSize, config_.fov);
        const float pw = static_cast<float>(plate.image.cols);
        const float ph = static_cast<float>(plate.image.rows);
        const cv::Point2f src[4] = {{0, 0}, {pw, 0}, {pw, ph}, {0, ph}};
        // Maps plate pixels to frame pixels.
        cv::Matx33d H = cv::getPerspectiveTransform(src, corners.data());

        // Reduce the plate close to its size on screen first so the warp does not alias.
        double longest = 0.0;
        for (int i = 0; i < 4; ++i) {
            const cv::Point2f d = corners[static_cast<std::size_t>(i)] -
                                  corners[static_cast<std::size_t>((i + 1) % 4)];
            longest = std::max(longest, static_cast<double>(std::hypot(d.x, d.y)));
        }
        const double side = std::max(pw, ph);
        cv::Mat source = plate.image;
        if (side > 1.5 * longest && longest > 4.0) {
            // Reductions come in steps of a quarter octave and are kept, so a plate is not
            // reduced again on every frame; the nearest step to 1.5 texels per pixel is used.
            const int step = static_cast<int>(std::lround(4.0 * std::log2(side / (1.5 * longest))));
            // A plate 2000 pixels long seen at 400 gives 2000 / 600 = 3.33, 4 * log2 of it is
            // 6.95, so step 7. A plate just over the limit rounds to step 0 and keeps its full
            // picture.
            if (step >= 1) {
                const cv::Mat& reduced = Reduced(static_cast<std::size_t>(placement.plate), step);
                // Taken from the real size of the reduced picture, which was rounded to whole
                // pixels, so kx and ky can differ slightly.
                const double kx = pw / reduced.cols;
                const double ky = ph / reduced.rows;
                // Reduced pixel q maps to source pixel (q + 0.5) * k - 0.5.
                const cv::Matx33d up(kx, 0, 0.5 * kx - 0.5, 0, ky, 0.5 * ky - 0.5, 0, 0, 1);
                // up runs first and takes reduced pixels back to full-size ones, so H still
                // reaches the same corners in the frame.
                H = H * up;
                source = reduced;
            }
        }
        // Only the plate's bounding box is rendered and blended.
        std::vector<cv::Point2f> hull(corners.begin(), corners.end());
        // Clipped to the frame. A plate wholly outside leaves an empty box and is not drawn, but
        // still gets its entry in truth_.
        const cv::Rect box =
            cv::boundingRect(hull) & cv::Rect(0, 0, frameSize.width, frameSize.height);
        if (box.area() > 0) {
            // Moves the box's top left corner to pixel (0, 0) of the small pictures warped below.
            const cv::Matx33d shift(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1);
            const cv::Matx33d Hbox = shift * H;
            cv::Mat warped, mask;
            cv::warpPerspective(source, warped, Hbox, box.size(), cv::INTER_LINEAR,
                                cv::BORDER_CONSTANT);
            // A white picture warped in the same way tells how much of each pixel the plate
            // covers: 255 inside, less along the edge, 0 outside.
            const cv::Mat ones(source.size(), CV_8U, cv::Scalar(255));
            cv::warpPerspective(ones, mask, Hbox, box.size(), cv::INTER_LINEAR,
                                cv::BORDER_CONSTANT);
            if (warped.type() != frame.type()) {
                cv::cvtColor(warped, warped,
                             warped.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
            }
            // Blend along the edge with the coverage so the plate border is anti-aliased.
            cv::Mat roi = frame(box);
            for (int y = 0; y < box.height; ++y) {
                std::uint8_t* out = roi.ptr<std::uint8_t>(y);
                const std::uint8_t* w = warped.ptr<std::uint8_t>(y);
                const std::uint8_t* a = mask.ptr<std::uint8_t>(y);
                for (int x = 0; x < box.width; ++x) {
                    const int k = a[x];
                    if (k == 0) {
                        continue;
                    }
                    if (k == 255) {
                        std::memcpy(out + 3 * x, w + 3 * x, 3);
                        continue;
                    }
                    // Adding 127 rounds the integer division to the nearest value: 100 under 200
                    // at coverage 51 gives (20400 + 10200 + 127) / 255 = 120.
                    for (int c = 0; c < 3; ++c) {
                        const int i = 3 * x + c;
                        out[i] =
                            static_cast<std::uint8_t>((out[i] * (255 - k) + w[i] * k + 127) / 255);
                    }
                }
            }
        }

        TrueTarget truth;
        truth.name = plate.name;
        truth.corners = corners;
        std::vector<cv::Point2f> quad(corners.begin(), corners.end());
        std::vector<cv::Point2f> inter;
        // Only what the frame's edge cuts off lowers visibleFraction; other plates and the
        // occluder do not count, and the hand has coveredFraction. A quad with half its area
        // outside gets 0.5, and one without area gets 0.
        const double quadArea = std::abs(cv::contourArea(quad));
        const double visible =
            quadArea > 0 ? cv::intersectConvexConvex(quad, frameRect, inter, true) : 0.0;
        truth.visibleFraction = quadArea > 0 ? std::clamp(visible / quadArea, 0.0, 1.0) : 0.0;
        truth_.push_back(truth);
    }
    if (!shot.occluder.empty()) {
        // The occluder is given in fractions of the frame: x = 0.25 is pixel 160 of 640.
        const cv::Rect r(cvRound(shot.occluder.x * config_.width),
                         cvRound(shot.occluder.y * config_.height),
                         cvRound(shot.occluder.width * config_.width),
                         cvRound(shot.occluder.height * config_.height));
        cv::rectangle(frame, r & cv::Rect(0, 0, config_.width, config_.height),
                      cv::Scalar(90, 95, 100), cv::FILLED);
    }
    if (shot.hand.size > 0.0) {
        RenderHand(shot.hand, frame);
    }
    // Gain and gamma come after all the drawing, so they change plates, backdrop, occluder and
    // hand alike. With gain 1 and gamma 1.3 a grey of 128 becomes 104; a gain above 1 saturates at
    // 255.
    if (shot.gain != 1.0 || shot.gamma != 1.0) {
        cv::Mat lut(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i) {
            const double v = 255.0 * shot.gain * std::pow(i / 255.0, shot.gamma);
            lut.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>(v);
        }
        cv::LUT(frame, lut, frame);
    }
    if (shot.blurSigma > 0.05) {
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), shot.blurSigma);
    }
    // Noise comes last, so neither the light change nor the blur alters its strength. The frame
    // number is part of the seed, which gives each frame its own noise and the same noise on a
    // repeated run.
    if (shot.noiseSigma > 0.0) {
        AddNoise(frame, shot.noiseSigma,
                 config_.seed * 1000003u + static_cast<std::uint64_t>(frame_));
    }
}

// Builds the hand's outline in a mask, paints the frame through it and then measures how much of
// each plate it hides. It needs a BGR frame and the truth_ entries of this shot.
void SyntheticCamera::RenderHand(const SyntheticHand& hand, cv::Mat& frame) {
    cv::Mat mask(frame.size(), CV_8U, cv::Scalar(0));
    const double w = hand.size * config_.width;
    const cv::Point2d centre(hand.x * config_.width, hand.y * config_.height);
    const double a = hand.angleDeg * CV_PI / 180.0;
    // At angle 0, up is (0, -1), towards the top of the picture as y grows downwards, and side is
    // (1, 0), to the right.
    const cv::Point2d up(std::sin(a), -std::cos(a));
    const cv::Point2d side(-up.y, up.x);
    const auto at = [&](double along, double across) {
        const cv::Point2d p = centre + up * along + side * across;
        return cv::Point(cvRound(p.x), cvRound(p.y));
    };
    cv::ellipse(mask, at(0, 0), cv::Size(cvRound(0.5 * w), cvRound(0.6 * w)), hand.angleDeg, 0, 360,
                cv::Scalar(255), cv::FILLED, cv::LINE_8);
    // Offset across the palm and length of each finger, in hand widths.
    const double fingers[4][2] = {{-0.33, 0.75}, {-0.11, 0.85}, {0.11, 0.82}, {0.32, 0.65}};
    const int thickness = std::max(2, cvRound(0.2 * w));
    for (const auto& [across, length] : fingers) {
        // With w = 100 the first finger runs from 40 along and -33 across to 115 along and -36.3
        // across; the factor 1.1 spreads the tips.
        cv::line(mask, at(0.4 * w, across * w), at((0.4 + length) * w, across * w * 1.1),
                 cv::Scalar(255), thickness, cv::LINE_8);
    }
    cv::line(mask, at(0.0, -0.45 * w), at(0.45 * w, -0.95 * w), cv::Scalar(255), thickness,
             cv::LINE_8);
    // Skin with a soft shading across the hand, so it is not one flat tone.
    for (int y = 0; y < frame.rows; ++y) {
        const std::uint8_t* m = mask.ptr<std::uint8_t>(y);
        std::uint8_t* out = frame.ptr<std::uint8_t>(y);
        for (int x = 0; x < frame.cols; ++x) {
            if (m[x] == 0) {
                continue;
            }
            const cv::Point2d d = cv::Point2d(x, y) - centre;
            // The shade runs from 0.7 to 1.0 across the hand. The maximum keeps a tiny hand from
            // dividing by almost nothing.
            const double shade = 0.85 + 0.15 * std::cos(3.0 * d.dot(side) / std::max(1.0, w));
            out[3 * x] = cv::saturate_cast<std::uint8_t>(125 * shade);
            out[3 * x + 1] = cv::saturate_cast<std::uint8_t>(150 * shade);
            out[3 * x + 2] = cv::saturate_cast<std::uint8_t>(205 * shade);
        }
    }
    cv::Mat plate(frame.size(), CV_8U);
    // Coverage is counted in pixels inside the frame, so a plate partly outside is judged by the
    // part in view: 2500 of 10000 pixels under the hand give 0.25.
    for (TrueTarget& t : truth_) {
        plate.setTo(cv::Scalar(0));
        std::vector<cv::Point> quad;
        for (const cv::Point2f& c : t.corners) {
            quad.emplace_back(cvRound(c.x), cvRound(c.y));
        }
        cv::fillConvexPoly(plate, quad, cv::Scalar(255));
        const int inside = cv::countNonZero(plate);
        cv::bitwise_and(plate, mask, plate);
        t.coveredFraction =
            inside > 0 ? static_cast<double>(cv::countNonZero(plate)) / inside : 0.0;
    }
}

const cv::Mat& SyntheticCamera::Reduced(std::size_t plate, int step) {
    if (reduced_.size() < config_.plates.size()) {
        reduced_.resize(config_.plates.size());
    }
    // Kept by plate and step; an entry is empty until its first use and is filled below.
    cv::Mat& out = reduced_[plate][step];
    if (out.empty()) {
        const cv::Mat& image = config_.plates[plate].image;
        // Four steps halve the picture and step 7 divides it by 3.36, so 2000 pixels become 595.
        // At least 2 pixels are left on each side.
        const double k = std::exp2(step / 4.0);
        cv::resize(
            image, out,
            cv::Size(std::max(2, cvRound(image.cols / k)), std::max(2, cvRound(image.rows / k))), 0,
            0, cv::INTER_AREA);
    }
    return out;
}

void SyntheticCamera::AddNoise(cv::Mat& frame, double sigma, std::uint64_t seed) {
    // The added constant keeps a seed of 0 from giving state 0, which the shifts below could not
    // leave.
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 0x2545f4914f6cdd1dull;
    const auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545f4914f6cdd1dull;
    };
    // Drawing fresh samples for every byte cost more than rendering the frame. A megabyte of
    // samples read from a random place per row is as good for the tracker: rows of one frame
    // rarely overlap in it and every frame picks new places.
    constexpr std::size_t kSamples = std::size_t{1} << 20;
    const std::size_t n = static_cast<std::size_t>(frame.cols) * frame.channels();
    // Rebuilt only for a wider row or another sigma. The table starts from a fixed state, so the
    // seed decides only where each row begins to read.
    if (noise_.size() < kSamples + n || noiseSigma_ != sigma) {
        // The sum of four uniform bytes is close to normal (Irwin-Hall): mean 510, variance
        // 4 * (256^2 - 1) / 12, scaled to the wanted standard deviation.
        std::uint64_t tableState = 0x6a09e667f3bcc908ull;
        // The sum has a standard deviation of 147.8, so sigma 3 gives a scale of 0.0203, and a sum
        // 148 above the mean becomes 3.
        const double scale = sigma / std::sqrt(4.0 * (256.0 * 256.0 - 1.0) / 12.0);
        noise_.resize(kSamples + n);
        for (std::int8_t& v : noise_) {
            tableState ^= tableState >> 12;
            tableState ^= tableState << 25;
            tableState ^= tableState >> 27;
            const std::uint64_t r = tableState * 0x2545f4914f6cdd1dull;
            const int sum = static_cast<int>((r & 0xff) + ((r >> 8) & 0xff) + ((r >> 16) & 0xff) +
                                             ((r >> 24) & 0xff)) -
                            510;
            v = static_cast<std::int8_t>(std::clamp(
                static_cast<int>(std::lround(static_cast<double>(sum) * scale)), -127, 127));
        }
        noiseSigma_ = sigma;
    }
    for (int y = 0; y < frame.rows; ++y) {
        std::uint8_t* row = frame.ptr<std::uint8_t>(y);
        // The start is at most kSamples - 2 and a row reads n samples, so the n extra entries keep
        // the read inside the table.
        const std::int8_t* samples = noise_.data() + next() % (kSamples - 1);
        for (std::size_t x = 0; x < n; ++x) {
            row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + samples[x], 0, 255));
        }
    }
}

bool SyntheticCamera::GrabRaw(cv::Mat& frame) {
    if (!running_) {
        return false;
    }
    // A negative count means no end; with 100, frames 0 to 99 are given and then false.
    if (config_.frames >= 0 && frame_ >= config_.frames) {
        return false;
    }
    const SyntheticShot shot =
        config_.script
            ? config_.script(frame_)
            : DefaultMotion(frame_, config_.seed, static_cast<int>(config_.plates.size()));
    Render(shot, frame);
    // Raised only after Render(), which uses frame_ for the noise seed, so script and noise see
    // the same number.
    ++frame_;
    return true;
}

} // namespace tracking
