// Exhibition-sized content: the catalogue's 78 videos of 5-10 MB each (with the folder's
// manifest, so every video is checked), served by the content server at a per-connection rate,
// fetched through the app's catalogue and queue on its real frame loop, then the same files with
// `curl --parallel --parallel-max 4` in the same run. Prints both times, their ratio and the
// frame work seen during the app's fetch, for each rate given.
//
//   exhibition_download_bench [--rates 2000000,250000] [--min-mb 5] [--max-mb 10] [--files N]
//
// A rate of 0 is loopback without a limit.
#include "app/AppTypes.h"
#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "files/DownloadManifest.h"
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "server/ServerConfig.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What one fetch through the app yields. The frame times are kept in the order they were measured,
// and main sorts them in place for the median and the worst.
struct Run {
    double appSeconds = 0.0;
    int cached = 0;
    int failed = 0;
    std::vector<double> frames;
};

// The app's fetch of every catalogue video into an empty cache.
Run FetchWithTheApp(const fs::path& work, const std::string& base, std::size_t expected) {
    // Runs the whole fetch on an engine built here, with RunFrame called by hand. It returns when
    // the expected number of videos lies in the cache, when every video has been answered, or
    // after 30 minutes, so a result can hold fewer cached videos than expected.
    Run run;
    ContentManager::Configure((work / "data").string(), (work / "cache").string());
    device::HeadlessDevice device;
    engine::Engine engine(
        engine::EngineConfig{MUSEUM_ASSETS_DIR, std::make_unique<engine::RealClock>(), &device});
    app::RegisterAppTypes(engine);
    // Set before the first request, because the catalogue builds its links from videos_link. That
    // link has to end in "videos/", since names and "manifest.json" are appended to it directly.
    ServerConfig config;
    config.server_base = base;
    config.videos_link = base + "/videos/";
    ServerConfig::Set(config);
    AppManager* root = AppManager::GetInstance();
    VideoManager* videos = root->GetVideoManager();
    // A difference is only noted, as with --files 10, where the folder holds fewer videos than the
    // catalogue asks for.
    if (videos->Total() + static_cast<int>(videos->librasVideos.size()) !=
        static_cast<int>(expected)) {
        std::fprintf(stderr, "note: the catalogue has %d videos, the folder %zu\n",
                     videos->Total() + static_cast<int>(videos->librasVideos.size()), expected);
    }
    const auto start = Clock::now();
    videos->DownloadArVideos();
    // The Libras videos are answered one by one, outside the AR batch: the run waits for each
    // answer, since one may be waiting out a renewal's pause with the queue empty meanwhile.
    std::size_t librasAnswered = 0;
    int librasFailed = 0;
    // Success and failure both raise librasAnswered, so the end condition below is reached even
    // when some of these videos cannot be fetched.
    for (const std::string& name : videos->librasVideos) {
        videos->DownloadVideo(
            name, [&](const std::string&) { ++librasAnswered; },
            [&] {
                ++librasAnswered;
                ++librasFailed;
            });
    }
    // Counts the .mp4 files in the cache folder. The error_code forms keep a folder that does not
    // exist yet from throwing: the iterator then equals the end and the count is 0.
    const auto allCached = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(work / "cache" / "videos", ec);
             !ec && it != fs::end(it); it.increment(ec)) {
            n += it->path().extension() == ".mp4" ? 1 : 0;
        }
        return n;
    };
    const auto frameBudget = std::chrono::microseconds(16667);
    std::size_t cached = 0;
    // The cap leaves room for the slow default rate: 78 videos of about 7.5 MB are some 585 MB,
    // which four connections at 250 kB/s carry in about 10 minutes.
    while (Clock::now() - start < std::chrono::minutes(30)) {
        const auto frameStart = Clock::now();
        engine.RunFrame();
        // Taken before the cache is counted and before the sleep, so neither adds to the frame's
        // figure.
        run.frames.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
        // Listing the folder is left to every 30th frame, about twice a second at 60 frames a
        // second. The measured time can therefore run up to about half a second past the last
        // video.
        if (run.frames.size() % 30 == 0) {
            cached = allCached();
            // The second condition ends the run when videos have failed and the expected count can
            // no longer be reached.
            if (cached >= expected ||
                (videos->videosLoaded && librasAnswered == videos->librasVideos.size())) {
                break;
            }
        }
        std::this_thread::sleep_until(frameStart + frameBudget);
    }
    run.appSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cached = static_cast<int>(allCached());
    // FailedCount() covers the AR batch alone, so the Libras failures are added from their own
    // callbacks.
    run.failed = videos->FailedCount() + librasFailed;
    return run;
}

// Each URL needs an -o of its own, or curl would write that video to standard output. A failing
// curl is reported, but its time is still returned.
double FetchWithCurl(const std::string& base, const std::vector<std::string>& names) {
    std::string command = "curl -s --no-progress-meter --parallel --parallel-max 4";
    for (const std::string& name : names) {
        command += " -o /dev/null " + base + "/videos/" + name;
    }
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "curl ended with status %d\n", status);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<long> rates = {2'000'000, 250'000};
    double minMb = 5.0;
    double maxMb = 10.0;
    std::size_t limit = 1000;
    // Arguments are read in pairs of flag and value. An unknown flag is skipped together with its
    // value, and a last flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--rates") {
            rates.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) {
                rates.push_back(std::stol(item));
            }
        } else if (flag == "--min-mb") {
            minMb = std::stod(argv[i + 1]);
        } else if (flag == "--max-mb") {
            maxMb = std::stod(argv[i + 1]);
        } else if (flag == "--files") {
            limit = std::stoul(argv[i + 1]);
        }
    }
    // Several rates are run one after another, each in a process of its own with the same sizes
    // and file limit. A failing one does not stop the next, but makes the whole run return 1.
    if (rates.size() > 1) {
        int status = 0;
        for (const long rate : rates) {
            std::string command = std::string(argv[0]) + " --rates " + std::to_string(rate) +
                                  " --min-mb " + std::to_string(minMb) + " --max-mb " +
                                  std::to_string(maxMb) + " --files " + std::to_string(limit);
            status |= std::system(command.c_str());
        }
        return status == 0 ? 0 : 1;
    }
    engine::Console::SetEcho(false);
    // The process id keeps the folders of separate runs apart.
    const fs::path work =
        fs::temp_directory_path() / ("museum-exhibition-bench-" + std::to_string(::getpid()));
    fs::create_directories(work / "root" / "videos");

    // The catalogue's names (the app's run checks them), each a file of its own size and bytes.
    std::vector<std::string> names = {"velmar1.mp4", "tessek2.mp4", "quorind3.mp4"};
    // The number is padded to two digits behind a fixed 0: 7 gives Aves_plate007.mp4 and 48 gives
    // Aves_plate048.mp4.
    for (int i = 1; i <= VideoManager::AVES_VIDEOS_COUNT; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Aves_plate0%02d.mp4", i);
        names.push_back(name);
    }
    for (int i = 1; i <= VideoManager::FLOR_VIDEOS_COUNT; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "flor%02d.mp4", i);
        names.push_back(name);
    }
    for (const char* name :
         {"Datasheet", "Velmar", "Tessk", "Quorind", "Presentation", "Project"}) {
        names.push_back(std::string(name) + ".mp4");
    }
    // The list is 3 + 48 + 21 + 6 = 78 names long. Without the min, a larger limit would make
    // resize append empty names.
    names.resize(std::min(limit, names.size()));
    std::map<std::string, DownloadManifest::Entry> entries;
    std::uint64_t total = 0;
    // A fixed seed gives the same sizes and bytes on every run with the same options, so results
    // can be compared.
    std::uint32_t state = 12345;
    for (const std::string& name : names) {
        state = state * 1103515245u + 12345u;
        // The remainder runs from 0 to 999, so both ends of the range can occur. The first video
        // draws 438: 5 + 5 * 438 / 999 is about 7.19 MB, with a megabyte of 1,000,000 bytes.
        const double mb = minMb + (maxMb - minMb) * ((state >> 8) % 1000) / 999.0;
        std::string bytes(static_cast<std::size_t>(mb * 1e6), '\0');
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods.
            c = static_cast<char>(state >> 24);
        }
        std::ofstream(work / "root" / "videos" / name, std::ios::binary) << bytes;
        // Size and hash come from the same bytes that were written, so an intact download matches
        // its entry.
        entries[name] = {static_cast<std::int64_t>(bytes.size()),
                         DownloadManifest::Sha256OfBytes(bytes)};
        total += bytes.size();
    }
    std::ofstream(work / "root" / "videos" / "manifest.json")
        << DownloadManifest::Write("bench", entries);
    std::printf("files: %zu videos, %.1f MB in all, with the manifest\n", names.size(),
                static_cast<double>(total) / 1e6);

    for (const long rate : rates) {
        const fs::path portFile = work / "port";
        // A port file left from an earlier pass would be read as the new server's port.
        fs::remove(portFile);
        // A rate of 0: loopback as it is, where the queue's one start a frame is the floor.
        std::vector<std::string> serve = {
            MUSEUM_CONTENT_SERVER, "--root",         (work / "root").string(), "--port", "0",
            "--port-file",         portFile.string()};
        if (rate > 0) {
            serve.insert(serve.end(), {"--rate", std::to_string(rate)});
        }
        apptest::ChildProcess server(std::move(serve), work / "server.log");
        int port = 0;
        // Waits up to 5 seconds, 500 tries of 10 ms. While the file is missing or empty the read
        // fails and port stays 0.
        for (int i = 0; i < 500 && port == 0; ++i) {
            std::ifstream(portFile) >> port;
            if (port == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (port == 0) {
            std::fprintf(stderr, "the content server did not start\n");
            fs::remove_all(work);
            return 1;
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        // The app has to start with nothing cached, or videos already there would count as
        // fetched. The served folder "root" stays.
        fs::remove_all(work / "cache");
        fs::remove_all(work / "data");
        // The two fetches run one after the other against the same server, so neither takes
        // bandwidth from the other.
        Run run = FetchWithTheApp(work, base, names.size());
        const double curlSeconds = FetchWithCurl(base, names);

        std::sort(run.frames.begin(), run.frames.end());
        const double worst = run.frames.empty() ? 0.0 : run.frames.back();
        // With an even number of frames this is the upper of the two middle values: of 10 frames,
        // the sixth.
        const double median = run.frames.empty() ? 0.0 : run.frames[run.frames.size() / 2];
        const auto over =
            std::count_if(run.frames.begin(), run.frames.end(), [](double f) { return f > 20.0; });
        if (rate > 0) {
            std::printf("link: %.0f kB/s per connection\n", static_cast<double>(rate) / 1000.0);
        } else {
            std::printf("link: loopback, no limit\n");
        }
        std::printf("  app (catalogue and queue, %d of %zu cached, %d failed): %.2f s\n",
                    run.cached, names.size(), run.failed, run.appSeconds);
        std::printf("  curl --parallel --parallel-max 4: %.2f s\n", curlSeconds);
        // Above 1 the app took longer than curl.
        std::printf("  ratio app/curl: %.3f\n", curlSeconds > 0 ? run.appSeconds / curlSeconds : 0);
        std::printf("  frame work: median %.2f ms, worst %.2f ms, %lld of %zu frames over 20 ms\n",
                    median, worst, static_cast<long long>(over), run.frames.size());
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return 0;
}
