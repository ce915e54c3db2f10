#pragma once

#include "platform/tracking/Camera.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tracking {

struct SyntheticPlate {
    std::string name;
    cv::Mat image; // BGR
};

// Where one plate sits in a frame: the virtual camera looks at the plate from a direction
// given by tilt (about an in-plane axis at tiltAxisDeg) and roll, at a distance where the
// plate seen frontally would cover areaFraction of the frame.
struct PlatePlacement {
    int plate = 0;
    double centerX = 0.5; // in frame widths
    double centerY = 0.5; // in frame heights
    double areaFraction = 0.25;
    double tiltDeg = 0.0;
    double tiltAxisDeg = 0.0;
    double rollDeg = 0.0;
};

// A hand held in front of the plates: a palm with four fingers and a thumb in skin tones. x, y
// (the palm's centre) are in frame widths and heights, size (the palm's width) in frame widths;
// size 0 means no hand.
struct SyntheticHand {
    double x = 0.5;
    double y = 0.5;
    double size = 0.0;
    // The direction the fingers point, clockwise from up.
    double angleDeg = 0.0;
};

struct SyntheticShot {
    std::vector<PlatePlacement> plates;
    double gain = 1.0;
    double gamma = 1.0;
    double blurSigma = 0.0;
    double noiseSigma = 2.0;
    // A grey block over part of the frame, in frame fractions; empty means none.
    cv::Rect2d occluder;
    SyntheticHand hand;
};

struct SyntheticConfig {
    int width = 640;
    int height = 480;
    double fov = 60.0;
    std::vector<SyntheticPlate> plates;
    // The shot of each frame; when empty, a default motion over the plates is used.
    std::function<SyntheticShot(int frame)> script;
    // Number of frames; negative means endless.
    int frames = -1;
    std::uint64_t seed = 1;
};

// The true place of a plate in the last frame.
struct TrueTarget {
    std::string name;
    std::array<cv::Point2f, 4> corners; // top-left, top-right, bottom-right, bottom-left
    double visibleFraction = 1.0;
    // Share of the plate's picture hidden by the hand.
    double coveredFraction = 0.0;
};

// Renders plates under a moving virtual camera; deterministic for a given seed.
class SyntheticCamera : public Camera {
public:
    explicit SyntheticCamera(SyntheticConfig config);

    bool Start() override;
    void Stop() override { running_ = false; }
    bool IsRunning() const override { return running_; }
    int Width() const override { return config_.width; }
    int Height() const override { return config_.height; }
    double NativeFieldOfView() const override { return config_.fov; }

    int FrameIndex() const { return frame_ - 1; }
    const std::vector<TrueTarget>& Truth() const { return truth_; }

    // A slow drift of the first plate around the frame centre with changing tilt and light.
    static SyntheticShot DefaultMotion(int frame, std::uint64_t seed, int plateCount);
    // The frame corners of a placement, without rendering.
    static std::array<cv::Point2f, 4> ProjectCorners(const PlatePlacement& placement,
                                                     cv::Size plateSize, cv::Size frameSize,
                                                     double fov);

protected:
    bool GrabRaw(cv::Mat& frame) override;

private:
    void Render(const SyntheticShot& shot, cv::Mat& frame);
    void RenderHand(const SyntheticHand& hand, cv::Mat& frame);
    // The plate reduced by 2^(step / 4), made once.
    const cv::Mat& Reduced(std::size_t plate, int step);
    void AddNoise(cv::Mat& frame, double sigma, std::uint64_t seed);

    SyntheticConfig config_;
    bool running_ = false;
    int frame_ = 0;
    cv::Mat background_;
    std::vector<TrueTarget> truth_;
    std::vector<std::map<int, cv::Mat>> reduced_;
    // Noise samples of one standard deviation, drawn once; each row of a frame reads them from
    // a random place.
    std::vector<std::int8_t> noise_;
    double noiseSigma_ = 0.0;
};

} // namespace tracking
