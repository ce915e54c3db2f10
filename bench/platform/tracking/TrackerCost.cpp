// The tracker's time per frame over a camera video, as one line: the same program runs natively
// and in the browser, so the two figures are the same work on the same frames.
// Usage: museum-tracker-cost TARGETS_DIR VIDEO.y4m [PASSES]   (default 2 passes)
// Every .mtd file of TARGETS_DIR is registered, as the camera scene registers them; each pass
// starts the tracker afresh, so each begins with a search of the whole picture.
#include "platform/tracking/ImageTracker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "museum-tracker-cost: %s\n", why.c_str());
    return 1;
}

// The frame size from a YUV4MPEG2 header line of 4:2:0 frames; false when it is not one.
bool ReadHeader(std::istream& in, int& width, int& height) {
    std::string line;
    if (!std::getline(in, line) || line.rfind("YUV4MPEG2 ", 0) != 0) {
        return false;
    }
    std::istringstream tags(line.substr(10));
    std::string tag;
    width = height = 0;
    while (tags >> tag) {
        if (tag[0] == 'W') {
            width = std::atoi(tag.c_str() + 1);
        } else if (tag[0] == 'H') {
            height = std::atoi(tag.c_str() + 1);
        } else if (tag[0] == 'C' && tag.rfind("C420", 0) != 0) {
            return false;
        }
    }
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Fail("usage: museum-tracker-cost TARGETS_DIR VIDEO.y4m [PASSES]");
    }
    const fs::path targets = argv[1];
    const std::string video = argv[2];
    const int passes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    cv::setNumThreads(1);

    tracking::ImageTracker tracker;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(targets, ec)) {
        if (entry.path().extension() == ".mtd") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (const base::Status s = tracker.AddData(file.string()); !s) {
            return Fail(file.string() + ": " + s.ErrorText());
        }
    }
    if (tracker.TargetCount() == 0) {
        return Fail("no tracker data in " + targets.string());
    }
    tracking::TrackingOptions options;
    options.mode = tracking::TrackingMode::MultiTarget;
    tracker.SetOptions(options);

    std::vector<double> ms;
    std::vector<double> detection;
    long plates = 0;
    int width = 0;
    int height = 0;
    for (int pass = 0; pass < passes; ++pass) {
        std::ifstream in(video, std::ios::binary);
        if (!ReadHeader(in, width, height)) {
            return Fail(video + ": not a 4:2:0 YUV4MPEG2 video");
        }
        tracker.Stop();
        tracker.Start();
        std::vector<unsigned char> planes(static_cast<std::size_t>(width) * height * 3 / 2);
        cv::Mat bgr;
        std::string mark;
        double timestamp = 0.0;
        while (std::getline(in, mark) && mark.rfind("FRAME", 0) == 0 &&
               in.read(reinterpret_cast<char*>(planes.data()),
                       static_cast<std::streamsize>(planes.size()))) {
            // The camera's picture as the app hands it over: BGR, converted outside the timing.
            const cv::Mat yuv(height * 3 / 2, width, CV_8UC1, planes.data());
            cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_I420);
            const auto start = std::chrono::steady_clock::now();
            const tracking::TrackingState& state = tracker.Track(bgr, timestamp);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            ms.push_back(took);
            if (tracker.LastFrameDetected()) {
                detection.push_back(took);
            }
            plates += static_cast<long>(state.targets.size());
            timestamp += 1.0 / 30.0;
        }
    }
    if (ms.empty()) {
        return Fail(video + ": no frames");
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
        return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    const double count = static_cast<double>(ms.size());
    std::printf("tracker: %zu frames of %dx%d (%d passes), %d targets: per frame mean %.2f ms, "
                "median %.2f ms, p99 %.2f ms; %zu detection frames, mean %.2f ms; %.2f plates "
                "followed a frame\n",
                ms.size(), width, height, passes, tracker.TargetCount(),
                std::accumulate(ms.begin(), ms.end(), 0.0) / count, at(0.5), at(0.99),
                detection.size(),
                detection.empty() ? 0.0
                                  : std::accumulate(detection.begin(), detection.end(), 0.0) /
                                        static_cast<double>(detection.size()),
                static_cast<double>(plates) / count);
    return 0;
}
