// Makes the demo content: what the app fetches from its server (one short video per plate and
// founder, one labelled stand-in per Libras section, the pages and the API's answer with a newer
// translation table) and what the demo runs on (the tracker data of every plate and the
// synthetic camera's path over the plates). A folder that is already complete is left alone; a
// half-made one is finished.
#include "tools/democontent/AtomicFile.h"
#include "tools/democontent/CameraPath.h"
#include "tools/democontent/CameraVideo.h"
#include "tools/democontent/PlateSet.h"
#include "tools/democontent/ServerPages.h"
#include "tools/democontent/TrackerData.h"
#include "tools/democontent/VideoMaker.h"
#include "tools/democontent/VideoManifest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace democontent;

namespace {

// Written last, once everything else is in place, with the options it was made with.
constexpr const char* kCompleteMarker = "content-complete.json";
// Written first: a half-made folder made with other options is redone, not finished.
constexpr const char* kOptionsFile = "content-options.json";

// Filled by ParseOptions over these defaults. The video settings, the server base and the camera
// range also go into the stamp in main, so a change to one of them remakes the folder; the thread
// count and the two flags below do not.
struct Options {
    fs::path plates = MUSEUM_PLATES_DEFAULT;
    // Only picks the wording when ReadPlates fails: a folder the user named needs no hint about
    // the build's default.
    bool platesGiven = false;
    fs::path out;
    VideoOptions video;
    std::string serverBase;
    // How much of the camera path goes into its video; negative: all of it.
    double cameraVideoSeconds = -1;
    // Where in the path it starts.
    double cameraVideoFrom = 0;
    // hardware_concurrency may answer 0 when the count is unknown; max keeps at least one worker.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool force = false;
    bool help = false;
};

// The caller picks the stream: standard output for --help, standard error after a bad command
// line.
void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: museum-demo-content --out DIR [--plates DIR] [--seconds S] [--fps N]\n"
                 "         [--size WxH] [--server-base URL] [--threads N] [--force]\n"
                 "         [--camera-video-seconds S] [--camera-video-from S]\n"
                 "  --out: the folder to make (a complete one is left alone, a half-made one\n"
                 "            is finished)\n"
                 "  --plates: a folder with manifest.csv and birds/, flora/, founders/\n"
                 "            (default: the build's MUSEUM_PLATES_DIR, " MUSEUM_PLATES_DEFAULT ")\n"
                 "  --seconds, --fps, --size: each video's length, frame rate and size\n"
                 "            (default: 3 s, 25 frames a second, 240x320)\n"
                 "  --server-base: the public address the content is served from, for the\n"
                 "            translation answer (default: an address relative to the server)\n"
                 "  --camera-video-seconds: the first S seconds of the camera path go into\n"
                 "            camera-path.y4m (default: the whole path, about 500 MB)\n"
                 "  --camera-video-from: the camera video starts S seconds into the path\n"
                 "            (default 0; 20.5: three plates at once)\n"
                 "  --threads: how many videos are made at once (default: one per core)\n"
                 "  --force: make everything anew\n");
}

// Exit code 2 marks a command line that cannot be used, while Fail's 1 marks work that went wrong.
int Usage(const std::string& error) {
    std::fprintf(stderr, "museum-demo-content: %s\n", error.c_str());
    PrintUsage(stderr);
    return 2;
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "museum-demo-content: %s\n", error.c_str());
    return 1;
}

// A file that cannot be opened reads as an empty text. main relies on this: a missing marker or
// options file then differs from the stamp, which always holds text.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The steady clock keeps the reported times right even if the system's time is set during a run.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Flags without a value are handled first, and what is left takes the next argument as its value.
// A flag given twice keeps its last value. --help ends the parsing at once, so it works without
// --out and the arguments after it are not checked.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--force") {
            options.force = true;
            continue;
        }
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            return true;
        }
        if (i + 1 >= argc) {
            error = flag + ": needs a value";
            return false;
        }
        // Moves i past the value as well, so the loop's own step lands on the next flag.
        const std::string value = argv[++i];
        char* end = nullptr;
        if (flag == "--out") {
            options.out = value;
        } else if (flag == "--plates") {
            options.plates = value;
            options.platesGiven = true;
        } else if (flag == "--server-base") {
            options.serverBase = value;
        } else if (flag == "--seconds") {
            options.video.seconds = std::strtod(value.c_str(), &end);
            // The end pointer catches trailing text such as "3s". The comparison is written as !(x
            // > 0) so that "nan", which strtod accepts, is refused too: comparing it with anything
            // is false.
            if (*end != '\0' || !(options.video.seconds > 0) || options.video.seconds > 600) {
                error = "--seconds: expected a positive number up to 600";
                return false;
            }
        } else if (flag == "--camera-video-seconds") {
            options.cameraVideoSeconds = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(options.cameraVideoSeconds > 0) ||
                options.cameraVideoSeconds > 600) {
                error = "--camera-video-seconds: expected a positive number up to 600";
                return false;
            }
        } else if (flag == "--camera-video-from") {
            options.cameraVideoFrom = std::strtod(value.c_str(), &end);
            // Zero is allowed here, unlike for the lengths. Whether the start lies within the path
            // can only be told in main, once the path is made.
            if (*end != '\0' || !(options.cameraVideoFrom >= 0) || options.cameraVideoFrom > 600) {
                error = "--camera-video-from: expected a number of seconds from 0 to 600";
                return false;
            }
        } else if (flag == "--fps" || flag == "--threads") {
            const long number = std::strtol(value.c_str(), &end, 10);
            // strtol answers a number too big for a long with the largest long, so the range test
            // refuses that too, and the cast to int below cannot lose anything.
            if (*end != '\0' || number < 1 || number > 120) {
                error = flag + ": expected a number from 1 to 120";
                return false;
            }
            (flag == "--fps" ? options.video.fps : options.threads) = static_cast<int>(number);
        } else if (flag == "--size") {
            int w = 0, h = 0;
            if (std::sscanf(value.c_str(), "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 4096 ||
                h > 4096 || w % 2 != 0 || h % 2 != 0) {
                error = "--size: expected an even WIDTHxHEIGHT, at least 16x16";
                return false;
            }
            options.video.width = w;
            options.video.height = h;
        } else {
            error = flag + ": unknown flag";
            return false;
        }
    }
    if (options.out.empty() && !options.help) {
        error = "--out is needed";
        return false;
    }
    return true;
}

// The one list of videos the folder must hold: MakeVideos makes what is missing from it and
// complete() in main checks against it. A plate "Aves_plate001" of the group "bird" becomes
// videos/Aves_plate001.mp4 with the caption "Aves"; a group other than bird and flora counts as a
// founder.
std::vector<VideoJob> Videos(const std::vector<Plate>& plates, const fs::path& out) {
    std::vector<VideoJob> jobs;
    for (const Plate& plate : plates) {
        const std::string caption = plate.group == "bird"    ? "Aves"
                                    : plate.group == "flora" ? "Flora"
                                                             : "Founder";
        jobs.push_back({plate.name, plate.image, caption, out / "videos" / (plate.name + ".mp4")});
    }
    for (const std::string& section : LibrasNames()) {
        // The empty second field means there is no plate image for a Libras section.
        jobs.push_back({section, {}, "Libras", out / "videos" / (section + ".mp4")});
    }
    return jobs;
}

// Makes the videos that are not there yet, on several threads.
bool MakeVideos(const std::vector<VideoJob>& all, const Options& options, int& made,
                std::string& error) {
    // Points into the caller's list, which must stay unchanged until the threads are joined. A
    // file that exists counts as done and is not opened, which is why main wipes the videos of
    // other options first.
    std::vector<const VideoJob*> missing;
    for (const VideoJob& job : all) {
        if (!fs::is_regular_file(job.file)) {
            missing.push_back(&job);
        }
    }
    // Hands out the work: each worker takes the next index with one atomic step, so no video is
    // made twice and a quick thread simply takes more.
    std::atomic<std::size_t> next{0};
    // Once set, workers take no further job; a video already being made is still finished.
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    // Guarded by errorLock, as are the error text and the progress output, because the workers
    // share them.
    std::size_t done = 0;
    // About ten progress lines, whatever the count.
    const std::size_t step = std::max<std::size_t>(1, missing.size() / 10);
    if (!missing.empty()) {
        std::printf("museum-demo-content: making %zu videos on %d threads\n", missing.size(),
                    std::min<int>(options.threads, static_cast<int>(missing.size())));
        std::fflush(stdout);
    }
    auto work = [&] {
        // Each thread has its own maker, so none is shared between threads.
        VideoMaker maker(options.video);
        if (!maker.Ok()) {
            std::lock_guard lock(errorLock);
            error = "no font for the video captions";
            failed = true;
            return;
        }
        for (std::size_t i = next++; i < missing.size() && !failed; i = next++) {
            std::string why;
            if (!maker.Make(*missing[i], why)) {
                std::lock_guard lock(errorLock);
                // If several workers fail at about the same time, the last one to get the lock
                // leaves its message.
                error = why;
                failed = true;
            } else {
                std::lock_guard lock(errorLock);
                // With 45 videos the step is 4, so lines appear at 4, 8 and so on up to 44, and
                // the second test adds the final 45. With fewer than ten the step is 1, never 0,
                // which would divide by zero.
                if (++done % step == 0 || done == missing.size()) {
                    std::printf("museum-demo-content: videos: %zu of %zu made\n", done,
                                missing.size());
                    std::fflush(stdout);
                }
            }
        }
    };
    std::vector<std::thread> pool;
    // No more threads than videos. With nothing missing no thread starts, and the function
    // succeeds with a count of 0.
    const int threads = std::min<int>(options.threads, static_cast<int>(missing.size()));
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back(work);
    }
    // The workers use this function's locals by reference, so each must have ended before the
    // results are read and the function returns.
    for (std::thread& thread : pool) {
        thread.join();
    }
    made = static_cast<int>(missing.size());
    return !failed;
}

// Clears away what an interrupted run left under a part name. It runs before this run writes
// anything, so it cannot take away a file in progress. Errors are ignored.
void Sweep(const fs::path& out) {
    std::error_code ec;
    std::vector<fs::path> parts;
    for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (IsPartName(it->path())) {
            // The paths are only gathered here and removed after the walk, since deleting entries
            // under a running directory iterator could upset it.
            parts.push_back(it->path());
            // A part folder goes as a whole, so there is no need to look inside it.
            it.disable_recursion_pending();
        }
    }
    for (const fs::path& part : parts) {
        fs::remove_all(part, ec);
    }
}

// Removes only the names listed, so other files the user keeps in the folder survive. The options
// file stays until main replaces it: if the run stops in between, a stamp that differed still
// differs, and the next run wipes again. A name that does not exist is no error.
void Wipe(const fs::path& out) {
    std::error_code ec;
    for (const char* made : {kCompleteMarker, "videos", "targets", "camera-plates",
                             "camera-path.json", "camera-path.y4m", "translations", "API_dev",
                             "online.html", "exhibition.html", "SOURCES.md"}) {
        fs::remove_all(out / made, ec);
    }
}

} // namespace

// Works out the whole plan first (plates, camera path, stamp, list of videos), then returns early
// if the folder already matches it. Otherwise it makes each part that is missing, and the marker
// comes last. An early return on failure leaves the finished parts for the next run to keep.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        return Usage(error);
    }
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }
    options.plates = options.plates.lexically_normal();
    std::vector<Plate> plates;
    if (!ReadPlates(options.plates, plates, error)) {
        return Fail(options.platesGiven
                        ? error
                        : error + " (the build's plates folder: set the CMake cache variable "
                                  "MUSEUM_PLATES_DIR, or pass --plates)");
    }
    std::vector<std::string> names;
    for (const Plate& plate : plates) {
        names.push_back(plate.name);
    }
    const nlohmann::ordered_json cameraPath = MakeCameraPath(names);
    const int pathFrames = CameraPathFrames(cameraPath);
    // Adding 0.5 before the cast rounds to the nearest frame: a start that works out at 512.6
    // frames becomes 513.
    const int firstFrame = static_cast<int>(options.cameraVideoFrom * CameraPathFps() + 0.5);
    // Besides refusing an empty video, this guarantees at least one frame after the start, which
    // the clamp below needs: its upper bound must not be under 1.
    if (firstFrame >= pathFrames) {
        return Usage("--camera-video-from: the camera path lasts " +
                     std::to_string(pathFrames / CameraPathFps()) + " s");
    }
    // A negative length means everything from the start frame on. A given length is rounded to
    // frames and cut to what is left of the path, so asking for too much is not an error.
    const int videoFrames =
        options.cameraVideoSeconds < 0
            ? pathFrames - firstFrame
            : std::clamp(static_cast<int>(options.cameraVideoSeconds * CameraPathFps() + 0.5), 1,
                         pathFrames - firstFrame);
    // Everything that decides whether an existing folder can be kept. Plates count by name and
    // order only, so a picture changed under the same name needs --force. Raising "format" makes
    // the stamp differ from that of every folder made before.
    nlohmann::json stamp = {{"format", 1},
                            {"plates", names},
                            {"seconds", options.video.seconds},
                            {"fps", options.video.fps},
                            {"size", {options.video.width, options.video.height}},
                            {"server_base", options.serverBase},
                            {"camera_video_frames", videoFrames}};
    if (firstFrame > 0) {
        // Present only for a later start, so a run from the beginning has a stamp without this
        // key.
        stamp["camera_video_first_frame"] = firstFrame;
    }
    // This exact text is written to the options file and the marker and compared as a whole. The
    // json type keeps its keys sorted, so the same options give the same text.
    const std::string stampText = stamp.dump(2) + "\n";

    const std::vector<std::string> pathPlates = CameraPathPlates(cameraPath);
    const std::vector<VideoJob> videos = Videos(plates, options.out);
    // The marker alone is not enough: a file deleted after the folder was finished must lead to
    // another run. So the videos, camera plates, pages, tracker data and camera files are looked
    // for too, though their contents are not read.
    auto complete = [&] {
        if (ReadText(options.out / kCompleteMarker) != stampText) {
            return false;
        }
        for (const VideoJob& job : videos) {
            if (!fs::is_regular_file(job.file)) {
                return false;
            }
        }
        for (const std::string& name : pathPlates) {
            if (!fs::is_regular_file(options.out / "camera-plates" / (name + ".jpg"))) {
                return false;
            }
        }
        // The list of pages ends with a null pointer.
        for (const char* const* page = ServerPageFiles(); *page != nullptr; ++page) {
            if (!fs::is_regular_file(options.out / *page)) {
                return false;
            }
        }
        return fs::is_regular_file(options.out / "videos" / "manifest.json") &&
               HasTrackerData(plates, options.out / "targets") &&
               fs::is_regular_file(options.out / "camera-path.json") &&
               fs::is_regular_file(options.out / "camera-path.y4m");
    };
    if (!options.force && complete()) {
        std::printf("museum-demo-content: %s is complete\n", options.out.c_str());
        return 0;
    }

    const auto started = std::chrono::steady_clock::now();
    std::error_code ec;
    fs::create_directories(options.out / "videos", ec);
    if (ec) {
        return Fail("cannot make " + (options.out / "videos").string() + ": " + ec.message());
    }
    // The marker goes before anything else changes, so a run that stops halfway cannot leave a
    // folder that claims to be complete.
    fs::remove(options.out / kCompleteMarker, ec);
    // Files made with other options have the same names and could not be told apart later, so
    // everything goes. With an equal stamp the existing files are kept and only the gaps are
    // filled.
    if (options.force || ReadText(options.out / kOptionsFile) != stampText) {
        Wipe(options.out);
        // Wipe has just removed the videos folder made above.
        fs::create_directories(options.out / "videos", ec);
    }
    Sweep(options.out);
    // Written before the content, so that a later run can tell which options a half-made folder
    // belongs to.
    if (!WriteFileAtomically(options.out / kOptionsFile, stampText, error)) {
        return Fail(error);
    }

    const fs::path shippedTable =
        fs::path(MUSEUM_ASSETS_DIR_PATH) / "resources" / "AppTranslate.csv";
    // The pages are written on every run that gets this far, whether or not they exist.
    if (!WriteServerPages(options.out, shippedTable, options.serverBase, error)) {
        return Fail(error);
    }
    // A plates folder without SOURCES.md is accepted; only a failed copy stops the run.
    if (fs::is_regular_file(options.plates / "SOURCES.md") &&
        !CopyFileAtomically(options.plates / "SOURCES.md", options.out / "SOURCES.md", error)) {
        return Fail(error);
    }

    // The path file has to be in place before the camera video, which is made from it.
    if (!MakeCameraPlates(plates, pathPlates, options.out / "camera-plates", error) ||
        !WriteFileAtomically(options.out / "camera-path.json", cameraPath.dump(1) + "\n", error)) {
        return Fail(error);
    }

    auto stage = std::chrono::steady_clock::now();
    // An existing video can be kept because one made with another range or other plates was wiped
    // above. The flag is also needed for the summary, where the file exists either way.
    const bool hadCameraVideo = fs::is_regular_file(options.out / "camera-path.y4m");
    if (!hadCameraVideo &&
        !WriteCameraVideo(options.out / "camera-path.json", CameraPathFps(), firstFrame,
                          videoFrames, options.out / "camera-path.y4m", error)) {
        return Fail(error);
    }
    const double cameraVideoSeconds = Since(stage);

    stage = std::chrono::steady_clock::now();
    const bool hadTargets = HasTrackerData(plates, options.out / "targets");
    if (!hadTargets) {
        std::printf("museum-demo-content: making the tracker data of %zu plates\n", plates.size());
        // Flushed so that the line shows before the long work starts, even when the output goes to
        // a file or pipe.
        std::fflush(stdout);
    }
    if (!hadTargets && !MakeTrackerData(plates, options.out / "targets", options.threads, error)) {
        return Fail(error);
    }
    const double targetSeconds = Since(stage);

    stage = std::chrono::steady_clock::now();
    int made = 0;
    if (!MakeVideos(videos, options, made, error)) {
        return Fail(error);
    }
    const double videoSeconds = Since(stage);

    // The manifest is made from the videos folder, so it waits until MakeVideos has filled it. The
    // marker follows only if that succeeded.
    if (!WriteVideoManifest(options.out / "videos", error) ||
        !WriteFileAtomically(options.out / kCompleteMarker, stampText, error)) {
        return Fail(error);
    }
    const std::vector<std::string> catalogue = CatalogueArNames();
    // Counts the names in the app's catalogue that no plate here has. This leads to a note, not an
    // error, and the exit code stays 0.
    const auto missing = std::count_if(catalogue.begin(), catalogue.end(), [&](const auto& n) {
        return std::find(names.begin(), names.end(), n) == names.end();
    });
    std::printf("museum-demo-content: %s: %zu targets%s (%.1f s), %d of %zu videos made "
                "(%.1f s), camera path over %zu plates, its video of %d frames%s (%.1f s); "
                "%.1f s in all\n",
                options.out.c_str(), plates.size(), hadTargets ? " kept" : " built", targetSeconds,
                made, videos.size(), videoSeconds, pathPlates.size(), videoFrames,
                hadCameraVideo ? " kept" : " written", cameraVideoSeconds, Since(started));
    if (missing > 0) {
        std::printf("museum-demo-content: note: %ld of the app's %zu AR videos have no plate "
                    "here\n",
                    static_cast<long>(missing), catalogue.size());
    }
    return 0;
}
