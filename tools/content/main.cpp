// museum-content build: the museum's own plates and videos made into the app's server folder.
#include "files/DownloadManifest.h"
#include "platform/tracking/TargetDataFile.h"
#include "tools/content/Report.h"
#include "tools/content/Transcoder.h"
#include "tools/democontent/AtomicFile.h"
#include "tools/democontent/PlateSet.h"
#include "tools/democontent/ServerPages.h"
#include "tools/democontent/TrackerData.h"
#include "tools/democontent/VideoManifest.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Removed before the first video is made and written again as the last step, so a build that stops
// halfway does not look complete.
constexpr const char* kCompleteMarker = "content-complete.json";

// The three folders are required. `serverBase` may stay empty and goes to the server pages alone;
// `threads` at 0 or below means as many as the machine reports.
struct Options {
    fs::path plates;
    fs::path videos;
    fs::path out;
    std::string serverBase;
    content::TranscodeOptions transcode;
    int threads = 0;
};

// Goes to stdout when help is asked for and to stderr after a bad command line.
void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: museum-content build --plates DIR --videos DIR --out DIR\n"
                 "                            [--server-base URL] [--long-side N] [--bitrate BPS]\n"
                 "                            [--threads N]\n"
                 "  --plates: manifest.csv and the plate images (birds/, flora/, founders/)\n"
                 "  --videos: one source video per plate and per Libras section, NAME.EXT in\n"
                 "            any container and codec FFmpeg reads\n"
                 "  --out: the server folder: videos/ (H.264 + AAC, index first) with its\n"
                 "         manifest.json, targets/, the pages, report.html\n"
                 "  --long-side: the videos' long side at most (default 1280)\n"
                 "  --bitrate: the videos' bit rate (default 2000000)\n");
}

// Returns the exit code 1 so that main can print and leave in one statement; a bad command line
// exits with 2 instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "museum-content: %s\n", message.c_str());
    return 1;
}

// Reads the command, then pairs of flag and value. A flag given twice keeps its last value, and
// after a false return `options` may be partly filled.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    if (argc < 2 || std::strcmp(argv[1], "build") != 0) {
        error = "the first argument is the command: build";
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        // Checked before the flag is recognised, so a last word without a value is reported as
        // needing one even when it is unknown.
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        // std::stoi throws both for text that does not start with a number and for one beyond int,
        // such as --bitrate 3000000000; the catch turns either into a usage error.
        try {
            if (flag == "--plates") {
                options.plates = value;
            } else if (flag == "--videos") {
                options.videos = value;
            } else if (flag == "--out") {
                options.out = value;
            } else if (flag == "--server-base") {
                options.serverBase = value;
            } else if (flag == "--long-side") {
                options.transcode.longSide = std::stoi(value);
            } else if (flag == "--bitrate") {
                options.transcode.videoBitrate = std::stoi(value);
            } else if (flag == "--threads") {
                options.threads = std::stoi(value);
            } else {
                error = "unknown option " + flag;
                return false;
            }
        } catch (const std::exception&) {
            error = flag + " takes a number, not " + value;
            return false;
        }
    }
    if (options.plates.empty() || options.videos.empty() || options.out.empty()) {
        error = "--plates, --videos and --out are needed";
        return false;
    }
    // Tested after the loop, so the order of the flags does not matter. The thread count needs no
    // bound here because main replaces 0 and below.
    if (options.transcode.longSide < 16 || options.transcode.videoBitrate < 10000) {
        error = "--long-side is at least 16 and --bitrate at least 10000";
        return false;
    }
    return true;
}

// One video on its way from source to server folder. `stamp` stays empty until the source has been
// hashed, and during the encoding each job belongs to a single worker.
struct Job {
    std::string name;
    fs::path source;
    content::SourceInfo info;
    fs::path target;
    fs::path stampFile;
    std::string stamp;
};

// The one file in FOLDER whose name without its extension is NAME.
fs::path FindSource(const fs::path& folder, const std::string& name, std::string& problem) {
    // A folder that cannot be opened yields no entries rather than an exception, so the name is
    // then reported as having no source.
    fs::path found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_regular_file() && it->path().stem() == name) {
            // With wren.mov and wren.mp4 both present there is no telling which one is meant; the
            // empty path makes the caller skip probing and report the problem.
            if (!found.empty()) {
                problem = "two sources: " + found.filename().string() + " and " +
                          it->path().filename().string();
                return {};
            }
            found = it->path();
        }
    }
    if (found.empty()) {
        problem = "no source video (" + name + ".*)";
    }
    return found;
}

// A missing file reads as empty text, which never equals a stamp because a stamp ends in a
// newline; a video without a stamp is therefore made again.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Runs the build in stages that depend on each other: check all sources, encode what changed, make
// the tracker data, read the results back for the report, then write the pages, the video manifest
// and the marker. Any failure ends the run before the marker is written.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "museum-content: %s\n", error.c_str());
        PrintUsage(stderr);
        return 2;
    }
    content::QuietCodecLogs();
    std::vector<democontent::Plate> plates;
    if (!democontent::ReadPlates(options.plates, plates, error)) {
        return Fail(error);
    }

    // Every source is found and opened before anything is written.
    std::vector<std::string> names;
    for (const democontent::Plate& plate : plates) {
        names.push_back(plate.name);
    }
    for (const std::string& section : democontent::LibrasNames()) {
        names.push_back(section);
    }
    // Part of each stamp, by default "h264 long 1280 rate 2000000 audio 128000 fps 30". A new
    // setting that affects the encoding must be added here, or existing videos would pass as
    // current after it changes. Audio rate and fps have no flag but are included, so new defaults
    // also cause a rebuild.
    const std::string optionText = "h264 long " + std::to_string(options.transcode.longSide) +
                                   " rate " + std::to_string(options.transcode.videoBitrate) +
                                   " audio " + std::to_string(options.transcode.audioBitrate) +
                                   " fps " + std::to_string(options.transcode.fps);
    std::vector<Job> jobs;
    std::vector<std::string> problems;
    // Problems are gathered instead of ending the loop, so one run names all the sources that need
    // attention.
    for (const std::string& name : names) {
        std::string problem;
        const fs::path source = FindSource(options.videos, name, problem);
        content::SourceInfo info;
        if (!source.empty()) {
            info = content::ProbeVideo(source);
            problem = info.ok ? "" : source.filename().string() + ": " + info.problem;
        }
        if (!problem.empty()) {
            problems.push_back(name + ": " + problem);
            continue;
        }
        jobs.push_back({name, source, info, options.out / "videos" / (name + ".mp4"),
                        options.out / "build-stamps" / (name + ".stamp"), ""});
    }
    if (!problems.empty()) {
        for (const std::string& problem : problems) {
            std::fprintf(stderr, "museum-content: %s\n", problem.c_str());
        }
        return Fail(std::to_string(problems.size()) + " of " + std::to_string(names.size()) +
                    " videos cannot be used; nothing was written");
    }

    std::error_code ec;
    fs::create_directories(options.out / "videos", ec);
    fs::create_directories(options.out / "build-stamps", ec);
    if (ec) {
        return Fail("cannot make " + options.out.string() + ": " + ec.message());
    }
    // A first build has no marker to remove, which is not an error.
    fs::remove(options.out / kCompleteMarker, ec);

    // A video is made again only when its source or the options changed.
    std::vector<Job*> todo;
    for (Job& job : jobs) {
        // The stamp rests on the content, not the file time, so a source that was merely copied or
        // touched is not encoded again.
        base::Result<std::string> sha = DownloadManifest::Sha256OfFile(job.source.string());
        if (!sha.Ok()) {
            return Fail(sha.ErrorText());
        }
        job.stamp = sha.Value() + " " + optionText + "\n";
        // Both tests are needed: a deleted video may still have a matching stamp, and an existing
        // video may come from an older source or other options.
        if (!fs::is_regular_file(job.target) || ReadText(job.stampFile) != job.stamp) {
            // Points into `jobs`, which must not grow from here on.
            todo.push_back(&job);
        }
    }
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is used
    // then. The tracker data below gets the same number.
    const int threads = options.threads > 0
                            ? options.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::printf("museum-content: %zu of %zu videos to make on %d threads\n", todo.size(),
                jobs.size(), threads);
    std::fflush(stdout);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::vector<std::string> failures;
    auto work = [&] {
        // Each transcode runs libx264's own threads too; a few at once fill the machine.
        for (std::size_t i = next++; i < todo.size(); i = next++) {
            Job& job = *todo[i];
            // The encoder writes under this other name, so a failed transcode leaves an earlier
            // video at the target untouched.
            const fs::path part = democontent::PartName(job.target);
            std::string why;
            // The order matters: the stamp comes last, so it never vouches for a video that was
            // not published. If a step fails, the later ones are skipped and the next build tries
            // this video again.
            bool ok = content::Transcode(job.source, part, options.transcode, why) &&
                      democontent::Publish(part, job.target, why) &&
                      democontent::WriteFileAtomically(job.stampFile, job.stamp, why);
            if (!ok) {
                std::error_code ignored;
                fs::remove(part, ignored);
            }
            // Guards `failures` and the output; counting under the same lock keeps the progress
            // numbers rising from line to line.
            std::lock_guard<std::mutex> guard(lock);
            if (!ok) {
                failures.push_back(job.name + ": " + why);
            }
            std::printf("museum-content: videos: %zu of %zu made\n", ++done, todo.size());
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> pool;
    // No more threads than videos; when nothing changed, none start and the build goes straight
    // on.
    for (int t = 0; t < std::min<int>(threads, static_cast<int>(todo.size())); ++t) {
        pool.emplace_back(work);
    }
    // The workers use main's locals by reference, so they must end before `failures` is read
    // without the lock.
    for (std::thread& thread : pool) {
        thread.join();
    }
    // One failure does not stop the other videos, and those that succeeded keep their stamps, so
    // the next run skips them.
    if (!failures.empty()) {
        for (const std::string& failure : failures) {
            std::fprintf(stderr, "museum-content: %s\n", failure.c_str());
        }
        return Fail("some videos could not be made");
    }

    std::printf("museum-content: making the tracker data of %zu plates\n", plates.size());
    std::fflush(stdout);
    if (!democontent::MakeTrackerData(plates, options.out / "targets", threads, error)) {
        return Fail(error);
    }
    std::vector<tracking::TargetData> targets;
    std::vector<fs::path> images;
    for (const democontent::Plate& plate : plates) {
        // Reads back what was just written and takes the first target of each file. `targets` and
        // `images` grow together, so one index means the same plate in both.
        auto loaded =
            tracking::LoadTargetFile((options.out / "targets" / (plate.name + ".mtd")).string());
        if (!loaded || loaded.Value().empty()) {
            return Fail("cannot read the tracker data of " + plate.name);
        }
        targets.push_back(std::move(loaded.Value().front()));
        images.push_back(plate.image);
    }
    std::vector<content::ReportVideo> made;
    for (const Job& job : jobs) {
        // Covers all videos, including those kept from an earlier build, and takes the duration
        // from the finished file rather than the source.
        const content::SourceInfo info = content::ProbeVideo(job.target);
        made.push_back(
            {job.name, static_cast<std::int64_t>(fs::file_size(job.target, ec)), info.seconds});
    }
    if (!content::WriteReport(options.out, targets, images, made, error)) {
        return Fail(error);
    }
    const fs::path shippedTable =
        fs::path(MUSEUM_ASSETS_DIR_PATH) / "resources" / "AppTranslate.csv";
    // Stops at the first step that fails, so the marker is written only after the pages and the
    // manifest.
    if (!democontent::WriteServerPages(options.out, shippedTable, options.serverBase, error) ||
        !democontent::WriteVideoManifest(options.out / "videos", error) ||
        !democontent::WriteFileAtomically(options.out / kCompleteMarker, optionText + "\n",
                                          error)) {
        return Fail(error);
    }
    std::printf("museum-content: %s: %zu videos, %zu targets; the report is %s\n",
                options.out.c_str(), jobs.size(), targets.size(),
                (options.out / "report.html").c_str());
    return 0;
}
