// Frame time of the camera scene with three plates in view, each playing its video: camera
// picture, tracking, video decoding, warping and compositing together. Prints the median and
// the 99th percentile; run it pinned to one core (taskset -c 0) for the one-core figure.
#include "ar/TargetConfig.h"
#include "platform/tracking/TargetBuilder.h"
#include "platform/ui/UiRenderer.h"
#include "tests/ar/ArTestScene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <sys/resource.h>
#include <vector>

int main(int argc, char** argv) {
    using namespace artest;
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
    ArTestScene scene(fs::temp_directory_path());
    std::vector<TestTarget> targets = ThreeTargets();
    // Plate videos the size the demo content makes.
    scene.videoWidth = 360;
    scene.videoHeight = 480;
    scene.videoFrames = 1500;
    // A phone held upright gives the tracker its 640 x 480 picture standing.
    scene.cameraWidth = 480;
    scene.cameraHeight = 640;
    const std::vector<json> path = {Segment(100000, {{0, Frontal(0.5, 0.18, 0.08), {}},
                                                     {1, Frontal(0.5, 0.5, 0.08), {}},
                                                     {2, Frontal(0.5, 0.82, 0.08), {}}})};
    std::string error = scene.Build(targets, path);
    if (error.empty()) {
        error = scene.WaitUntilTracking();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "ar_scene_bench: %s\n", error.c_str());
        return 1;
    }
    // The app registers every plate of the exhibition, so the tracker searches all 72 while
    // three are in view; the others get tracker data only.
    {
        std::vector<tracking::TargetData> others;
        tracking::TargetBuilder builder;
        for (const char* group : {"birds", "flora", "founders"}) {
            for (const auto& entry : fs::directory_iterator(Plates() / group)) {
                const std::string name = entry.path().stem().string();
                if (entry.path().extension() != ".jpg" ||
                    std::any_of(targets.begin(), targets.end(),
                                [&](const TestTarget& t) { return t.name == name; })) {
                    continue;
                }
                auto data =
                    builder.Build(cv::imread(entry.path().string(), cv::IMREAD_COLOR), name, 0.3f);
                if (data) {
                    others.push_back(std::move(data.Value()));
                }
            }
        }
        if (const base::Status s = scene.ar_->Session().Tracker().AddTargets(std::move(others));
            !s) {
            std::fprintf(stderr, "ar_scene_bench: %s\n", s.ErrorText().c_str());
            return 1;
        }
    }
    const int registered = scene.ar_->Session().Tracker().TargetCount();
    ui::UiRenderer renderer(*scene.engine_);
    const auto playing = [&] {
        int n = 0;
        for (TargetConfig* c : scene.engine_->FindAll<TargetConfig>()) {
            n += c->mediaPlayer.Get() != nullptr &&
                 c->mediaPlayer->GetState() == ui::VideoSurface::State::Playing;
        }
        return n;
    };
    for (int i = 0; i < 600 && playing() < 3; ++i) {
        scene.Frame();
        renderer.Render();
    }
    if (playing() < 3) {
        std::fprintf(stderr, "ar_scene_bench: only %d of 3 plates play after 600 frames\n",
                     playing());
        return 1;
    }
    std::vector<double> ms;
    std::vector<double> withoutCamera;
    double grab = 0.0;
    double track = 0.0;
    int tracked = 0;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        scene.Frame();
        renderer.Render();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        tracked += static_cast<int>(scene.LastFrame().trackables.size());
        grab += scene.LastFrame().grabMs;
        track += scene.LastFrame().trackMs;
        // The synthetic camera renders its picture on this thread; a real camera hands it over.
        withoutCamera.push_back(ms.back() - scene.LastFrame().grabMs);
    }
    const auto summary = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
        double sum = 0.0;
        for (double x : v) {
            sum += x;
        }
        char text[160];
        std::snprintf(text, sizeof text, "median %.2f  p99 %.2f  mean %.2f  worst %.2f", at(0.5),
                      at(0.99), sum / v.size(), v.back());
        return std::string(text);
    };
    std::printf("AR scene, 480x640 synthetic camera, 540x960 screen, 3 plates playing 360x480 "
                "videos, %d targets registered\n",
                registered);
    std::printf("frames %zu  plates tracked per frame %.2f  still playing %d\n", ms.size(),
                static_cast<double>(tracked) / frames, playing());
    std::printf("frame ms, all:                      %s  (60 fps needs <= 16.7)\n",
                summary(ms).c_str());
    std::printf("frame ms, without rendering the camera: %s\n", summary(withoutCamera).c_str());
    std::printf(
        "per frame: camera picture %.2f ms, tracking %.2f ms, the rest (video, drawing) %.2f ms\n",
        grab / frames, track / frames,
        (std::accumulate(withoutCamera.begin(), withoutCamera.end(), 0.0) - track) / frames);
    // The process's high-water mark: the scene with its three players running is the largest
    // it gets (ru_maxrss is in kilobytes on Linux).
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
