// Fetches 72 files of 2 MB over loopback through the download queue (four at a time, the
// plain texture download of each) on the app's real frame loop, then the same files with
// `curl --parallel --parallel-max 4`, and prints both times, their ratio and the frame times
// seen during the app's fetch.
#include "app/AppTypes.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "files/DownloadAndSave.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "tests/support/ContentServerProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main() {
    engine::Console::SetEcho(false);
    const fs::path work =
        fs::temp_directory_path() / ("museum-download-bench-" + std::to_string(::getpid()));
    fs::create_directories(work / "root" / "videos");
    std::vector<char> block(2 * 1024 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 2654435761u) >> 24);
    }
    for (int i = 0; i < 72; ++i) {
        std::ofstream(work / "root" / "videos" / ("v" + std::to_string(i) + ".mp4"),
                      std::ios::binary)
            .write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    apptest::ContentServerProcess server(MUSEUM_CONTENT_SERVER, work / "root");
    if (server.Port() == 0) {
        std::fprintf(stderr, "the content server did not start\n");
        return 1;
    }

    // The app's queue on its real frame loop at 60 frames a second.
    ContentManager::Configure((work / "data").string(), (work / "cache").string());
    device::HeadlessDevice device;
    engine::Engine engine(
        engine::EngineConfig{MUSEUM_ASSETS_DIR, std::make_unique<engine::RealClock>(), &device});
    app::RegisterAppTypes(engine);
    AppManager* root = AppManager::GetInstance();
    FileManager* files = root->GetFileManager();
    int done = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 72; ++i) {
        DownloadAndSave record(server.Base() + "/videos/v" + std::to_string(i) + ".mp4", "videos/",
                               "v" + std::to_string(i) + ".mp4");
        record.isTemporary = true;
        root->GetDownloadManager()->Add(
            files->DownloadTextureWithoutFeedback(
                record, [] {}, [&done](const std::string&) { ++done; }, 1),
            record.filename);
    }
    // The work of each frame: the loop runs at 60 frames a second and sleeps out the rest.
    std::vector<double> frames;
    const auto frameBudget = std::chrono::microseconds(16667);
    while (done < 72 && Clock::now() - start < std::chrono::seconds(120)) {
        const auto frameStart = Clock::now();
        engine.RunFrame();
        const auto frameEnd = Clock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(frameEnd - frameStart).count());
        std::this_thread::sleep_until(frameStart + frameBudget);
    }
    const double appSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The same files with curl, four at a time.
    std::string command = "curl -s --no-progress-meter --parallel --parallel-max 4 -o /dev/null";
    for (int i = 1; i < 72; ++i) {
        command += " -o /dev/null";
    }
    for (int i = 0; i < 72; ++i) {
        command += " " + server.Base() + "/videos/v" + std::to_string(i) + ".mp4";
    }
    const auto curlStart = Clock::now();
    const int curlStatus = std::system(command.c_str());
    const double curlSeconds = std::chrono::duration<double>(Clock::now() - curlStart).count();

    std::vector<double> work_ms = frames;
    std::sort(work_ms.begin(), work_ms.end());
    const double worst = work_ms.empty() ? 0.0 : work_ms.back();
    const double median = work_ms.empty() ? 0.0 : work_ms[work_ms.size() / 2];
    const auto over =
        std::count_if(work_ms.begin(), work_ms.end(), [](double f) { return f > 20.0; });
    std::printf("files: 72 x 2 MB over loopback\n");
    std::printf("app (queue of 4, %d answered): %.3f s\n", done, appSeconds);
    std::printf("curl --parallel --parallel-max 4 (status %d): %.3f s\n", curlStatus, curlSeconds);
    std::printf("ratio app/curl: %.2f\n", curlSeconds > 0 ? appSeconds / curlSeconds : 0.0);
    std::printf("frame work during the fetch: median %.2f ms, worst %.2f ms, %lld of %zu frames "
                "over 20 ms\n",
                median, worst, static_cast<long long>(over), work_ms.size());
    fs::remove_all(work);
    return 0;
}
