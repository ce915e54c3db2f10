// museum-ar-targets: builds tracker data from plate images and runs the tracker over frames.

#include "platform/tracking/FileCamera.h"
#include "platform/tracking/ImageTracker.h"
#include "platform/tracking/TargetBuilder.h"
#include "platform/tracking/TargetDataFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <string>
#include <vector>

namespace {

// Offers four commands that share one file format: build and features turn images into target
// files, rate loads such files and rates them against each other, and track runs the tracker over
// frames with a folder of them. main takes off the command's name and hands the remaining
// arguments to one function, whose result is the exit code: 0 for success, 1 for a failure at
// work, 2 for wrong arguments. Targets travel as a vector that is filled completely, then rated,
// then written, so that a rating can take the whole set into account. Features followed by rate
// splits build into two steps, which lets unchanged plates be reused.
constexpr int kUsageError = 2;
// Shared by writing, by the removal of stale files in Rate and by the search in Track, which must
// agree on it. The dot belongs to it, as path::extension() returns the dot too.
constexpr const char* kExtension = ".mtd";

// The stream is a parameter because help that was asked for goes to standard output, while the
// same text after a mistake goes to standard error and stays out of piped results.
void PrintUsage(std::ostream& out) {
    out << "usage:\n"
           "  museum-ar-targets build --out DIR [--width METRES] IMAGE...\n"
           "  museum-ar-targets features --out DIR [--width METRES] [--quiet] IMAGE...\n"
           "  museum-ar-targets rate --out DIR [--quiet] DATA...\n"
           "  museum-ar-targets track --data DIR --input FRAMES|VIDEO [--json]\n"
           "                          [--mode normal|extended|multi] [--fov DEGREES]\n"
           "                          [--threads N] [--verbose]\n"
           "  museum-ar-targets COMMAND --help   more about one command\n";
}

// Serves features --help as well, since Build handles both commands. The threshold is printed from
// the constant that PrintRatings compares with, so the text follows a change of it.
void PrintBuildHelp(std::ostream& out) {
    out << "usage: museum-ar-targets build --out DIR [--width METRES] IMAGE...\n"
           "Writes DIR/NAME.mtd for each IMAGE (NAME is the file's name without extension)\n"
           "and prints a rating from 0 to 100 per plate: how reliably the tracker will find\n"
           "it and tell it from the other plates given in the same run. It grows with the\n"
           "number of distinct features and how evenly they cover the picture, and falls\n"
           "with the share of features that also match another plate. Below "
        << tracking::kLowRatingThreshold
        << " the plate\n"
           "is flagged LOW RATING: it is likely to be found late, lost early or taken for\n"
           "another. Then use a sharper or larger picture (640 pixels or more on its long\n"
           "side), crop plain margins and frames, and build plates that look alike in one\n"
           "run so that their shared features count against them.\n"
           "  --width: the printed plate's width in metres (default 0.3)\n";
}

void PrintTrackHelp(std::ostream& out) {
    out << "usage: museum-ar-targets track --data DIR --input FRAMES|VIDEO [--json]\n"
           "                               [--mode normal|extended|multi] [--fov DEGREES]\n"
           "                               [--threads N] [--verbose]\n"
           "Runs the tracker over a folder of frames (sorted by name) or a video and prints\n"
           "one line per frame with the plates found (--json: their corners too) and the\n"
           "tracker's CPU time.\n"
           "  --data: a folder of .mtd files (museum-ar-targets build)\n"
           "  --mode: normal follows one plate and drops it as it leaves the picture;\n"
           "          extended keeps its pose while part of it is outside; multi (the\n"
           "          default) follows up to four at once, but adds at most one newly\n"
           "          recognised plate a frame (while others are followed it looks for new\n"
           "          ones every third frame), so plates that come into view together are\n"
           "          reported over the next frames, one more each time\n"
           "  --fov: the camera's horizontal field of view in degrees (default 60)\n"
           "  --threads: worker threads of the image library (default 1)\n"
           "  --verbose: let the image and video libraries print their own warnings\n";
}

int Usage(const std::string& message) {
    std::cerr << "museum-ar-targets: " << message << "\n";
    PrintUsage(std::cerr);
    return kUsageError;
}

// Counts processor time of the calling thread only: waiting is left out, and so is work done on
// other threads when --threads is above 1. Only differences between two calls mean anything. For
// example, 2 s and 500000000 ns give 2000 + 500 = 2500 ms.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Accepts the text only if the number uses all of it: for "0.3m" stod stops after 3 of 4
// characters and the result is false. Empty text, text without a number and values out of range
// make stod throw, which becomes false too. After trailing characters out has already been
// changed, so callers must not use it when this fails.
bool ParseDouble(const std::string& text, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// One line per target and a summary; the ratings are those of the set written.
// Quiet, only the summary is printed.
void PrintRatings(const std::vector<tracking::TargetData>& targets, const std::string& outDir,
                  int written, bool quiet) {
    int low = 0;
    for (const tracking::TargetData& t : targets) {
        // Strictly below: a plate rated exactly at the threshold is not flagged. The count goes on
        // in quiet mode because the summary needs it.
        const bool flagged = t.rating < tracking::kLowRatingThreshold;
        low += flagged ? 1 : 0;
        if (quiet) {
            continue;
        }
        // confusion is a fraction, printed as a percentage: 0.125 appears as 12.5%.
        std::printf("%-24s rating %3d  features %4zu  confusion %5.1f%%%s\n", t.name.c_str(),
                    t.rating, t.keypoints.size(), 100.0 * t.confusion,
                    flagged ? "  LOW RATING" : "");
    }
    std::printf("%zu targets in %s (%d written), %d rated below %d\n", targets.size(),
                outDir.c_str(), written, low, tracking::kLowRatingThreshold);
    if (low > 0 && !quiet) {
        std::printf("(a low rating: the plate may be found late, lost early or confused; see "
                    "museum-ar-targets build --help)\n");
    }
}

// A file that is missing or cannot be opened counts as different, which makes WriteTargets write
// it.
bool SameBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    return old == bytes;
}

// Writes every target to DIR/NAME.mtd. With keepSame, a file that already holds the same bytes
// is left as it is, so that what depends on it is not redone.
bool WriteTargets(const std::vector<tracking::TargetData>& targets, const std::string& outDir,
                  bool keepSame, int& written) {
    // Counts only files really written, so with keepSame it can end below the number of targets.
    // On a failure it stops at once and the files written before stay.
    written = 0;
    for (const tracking::TargetData& t : targets) {
        const std::filesystem::path file = std::filesystem::path(outDir) / (t.name + kExtension);
        // The comparison serializes the target as a set of one, the same shape in which it is
        // saved below. The rating must therefore be final before this call.
        if (keepSame && SameBytes(file, tracking::SerializeTargets({t}))) {
            continue;
        }
        const base::Status s = tracking::SaveTargetFile(file.string(), {t});
        if (!s) {
            std::cerr << "museum-ar-targets: " << s.ErrorText() << "\n";
            return false;
        }
        ++written;
    }
    return true;
}

// Makes missing parent folders too. The error code is tested rather than the return value, because
// create_directories also returns false, without an error, when the folder is already there.
bool MakeFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "museum-ar-targets: cannot create " << dir << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

// A target's name is also its file name in WriteTargets, so two equal names would overwrite one
// another. For instance, a/rose.jpg and b/rose.png both give rose and are refused.
bool UniqueName(const std::vector<tracking::TargetData>& targets, const std::string& name) {
    for (const tracking::TargetData& other : targets) {
        if (other.name == name) {
            std::cerr << "museum-ar-targets: two inputs give the target name " << name << "\n";
            return false;
        }
    }
    return true;
}

// Rates a set of data files made one by one (features) against each other and writes the set
// to DIR; data files of other targets in DIR are removed, so DIR holds the set and no more.
int Rate(const std::vector<std::string>& args) {
    std::string outDir;
    std::vector<std::string> inputs;
    bool quiet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An --out without a value after it fails this test and falls through to the dash branch,
        // which is why the message there says unknown or incomplete.
        if (args[i] == "--out" && i + 1 < args.size()) {
            outDir = args[++i];
        } else if (args[i] == "--quiet") {
            quiet = true;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return Usage("unknown or incomplete option " + args[i]);
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (outDir.empty() || inputs.empty()) {
        return Usage("rate needs --out DIR and at least one DATA file");
    }
    // All inputs are loaded and checked before the folder is made, so an unreadable file or a
    // repeated name leaves the output as it was.
    std::vector<tracking::TargetData> targets;
    for (const std::string& path : inputs) {
        base::Result<std::vector<tracking::TargetData>> loaded = tracking::LoadTargetFile(path);
        if (!loaded) {
            std::cerr << "museum-ar-targets: " << loaded.Error() << "\n";
            return 1;
        }
        // One data file may hold several targets. They are moved out one by one and later written
        // to a file each.
        for (tracking::TargetData& t : loaded.Value()) {
            if (!UniqueName(targets, t.name)) {
                return 1;
            }
            targets.push_back(std::move(t));
        }
    }
    if (!MakeFolder(outDir)) {
        return 1;
    }
    // Needs the complete set, and has to come before writing, since the files are to carry the new
    // ratings.
    tracking::TargetBuilder::RateSet(targets);
    int written = 0;
    if (!WriteTargets(targets, outDir, true, written)) {
        return 1;
    }
    // Stale files are removed only after every target has been written, so a failed write does not
    // cost the old data. Only this folder itself is searched, and files with other extensions
    // stay.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(outDir, ec)) {
        // stem() drops just the last extension, so a target named a.b, stored as a.b.mtd, is still
        // recognised as part of the set.
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() == kExtension &&
            std::none_of(targets.begin(), targets.end(),
                         [&](const tracking::TargetData& t) { return t.name == stem; })) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    PrintRatings(targets, outDir, written, quiet);
    return 0;
}

// `build` rates the images as one set; `features` leaves each plate's own rating, for a set
// that is rated later (rate), so that one changed plate is all that has to be redone.
int Build(const std::vector<std::string>& args, bool rateSet) {
    std::string outDir;
    double width = 0.3;
    std::vector<std::string> images;
    bool quiet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Help wins over missing options, since those are checked only after the loop, but a wrong
        // option placed before it is reported first.
        if (args[i] == "--help" || args[i] == "-h") {
            PrintBuildHelp(std::cout);
            return 0;
        }
        if (args[i] == "--out" && i + 1 < args.size()) {
            outDir = args[++i];
        } else if (args[i] == "--quiet") {
            quiet = true;
        } else if (args[i] == "--width" && i + 1 < args.size()) {
            // Written as a negated comparison so that "nan", which stod accepts, is refused along
            // with zero and negative widths.
            if (!ParseDouble(args[++i], width) || !(width > 0.0)) {
                return Usage("--width needs a positive number of metres");
            }
        } else if (!args[i].empty() && args[i][0] == '-') {
            return Usage("unknown or incomplete option " + args[i]);
        } else {
            images.push_back(args[i]);
        }
    }
    if (outDir.empty()) {
        return Usage("build needs --out DIR");
    }
    if (images.empty()) {
        return Usage("build needs at least one IMAGE");
    }
    if (!MakeFolder(outDir)) {
        return 1;
    }
    tracking::TargetBuilder builder;
    std::vector<tracking::TargetData> targets;
    // Nothing is written until every image has been built: one bad image ends the run with the
    // target files untouched.
    for (const std::string& path : images) {
        base::Result<tracking::TargetData> t =
            builder.BuildFromFile(path, static_cast<float>(width));
        if (!t) {
            std::cerr << "museum-ar-targets: " << t.Error() << "\n";
            return 1;
        }
        if (!UniqueName(targets, t->name)) {
            return 1;
        }
        targets.push_back(std::move(t.Value()));
    }
    // Skipped for features, whose targets keep the rating that depends on their own image alone;
    // Rate replaces it later.
    if (rateSet) {
        tracking::TargetBuilder::RateSet(targets);
    }
    int written = 0;
    // Without keepSame each file is written anew, even if its bytes are the same, so its time
    // stamp shows that the image was processed.
    if (!WriteTargets(targets, outDir, false, written)) {
        return 1;
    }
    // Quiet here drops the summary as well, while Rate still prints it.
    if (!quiet) {
        PrintRatings(targets, outDir, written, false);
    }
    return 0;
}

// Checks arguments and paths first, then loads the data, starts the tracker and the camera, and
// feeds frames one at a time until the camera has no more. Unlike the other commands it takes no
// bare arguments, so a stray word is an error.
int Track(const std::vector<std::string>& args) {
    std::string dataDir, input;
    bool json = false;
    bool verbose = false;
    tracking::TrackingOptions options;
    options.mode = tracking::TrackingMode::MultiTarget;
    // A double only because ParseDouble reads it. The check below keeps it at 1 or more, and the
    // later cast cuts off the fraction: 2.7 becomes 2 threads.
    double threads = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data" && i + 1 < args.size()) {
            dataDir = args[++i];
        } else if (args[i] == "--input" && i + 1 < args.size()) {
            input = args[++i];
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--verbose") {
            verbose = true;
        } else if (args[i] == "--help" || args[i] == "-h") {
            PrintTrackHelp(std::cout);
            return 0;
        } else if (args[i] == "--fov" && i + 1 < args.size()) {
            // Both limits are excluded. The angle is used twice, in the tracker's options and by
            // the camera, so that the two agree on the same lens.
            if (!ParseDouble(args[++i], options.fieldOfView) || options.fieldOfView <= 1.0 ||
                options.fieldOfView >= 179.0) {
                return Usage("--fov needs degrees between 1 and 179");
            }
        } else if (args[i] == "--threads" && i + 1 < args.size()) {
            if (!ParseDouble(args[++i], threads) || threads < 1) {
                return Usage("--threads needs a positive count");
            }
        } else if (args[i] == "--mode" && i + 1 < args.size()) {
            const std::string m = args[++i];
            if (m == "normal") {
                options.mode = tracking::TrackingMode::Normal;
            } else if (m == "extended") {
                options.mode = tracking::TrackingMode::Extended;
            } else if (m == "multi") {
                options.mode = tracking::TrackingMode::MultiTarget;
            } else {
                return Usage("--mode is normal, extended or multi");
            }
        } else {
            return Usage("unknown or incomplete option " + args[i]);
        }
    }
    if (dataDir.empty() || input.empty()) {
        return Usage("track needs --data DIR and --input FRAMES");
    }
    std::error_code ec;
    // With an error code these tests do not throw; a path that cannot be examined is reported like
    // a missing one.
    if (!std::filesystem::is_directory(dataDir, ec)) {
        std::cerr << "museum-ar-targets: no data folder " << dataDir << "\n";
        return 1;
    }
    if (!std::filesystem::exists(input, ec)) {
        std::cerr << "museum-ar-targets: no input " << input
                  << " (a folder of frames or a video file)\n";
        return 1;
    }
    // Has to run before the camera opens the input, as that is when the readers would warn. The
    // final 0 of setenv keeps a level that the user has already set in the environment.
    if (!verbose) {
        // The image library tries several video readers and warns about each one that
        // declines; its video reader sets the log level of the video library below it, which
        // would speak for itself about a file it cannot read.
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        ::setenv("OPENCV_FFMPEG_LOGLEVEL", "8", 0);
    }
    cv::setNumThreads(static_cast<int>(threads));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == kExtension) {
            files.push_back(entry.path().string());
        }
    }
    // A folder is listed in no particular order; sorting makes the order in which targets are
    // added the same on every run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cerr << "museum-ar-targets: no " << kExtension << " files in " << dataDir << "\n";
        return 1;
    }
    // Data is added first, then the options are set, then tracking starts. One file that cannot be
    // loaded ends the run, so results never come from a partial set.
    tracking::ImageTracker tracker;
    for (const std::string& f : files) {
        const base::Status s = tracker.AddData(f);
        if (!s) {
            std::cerr << "museum-ar-targets: " << s.ErrorText() << "\n";
            return 1;
        }
    }
    tracker.SetOptions(options);
    tracker.Start();
    tracking::FileCamera camera(input, options.fieldOfView);
    if (!camera.Start()) {
        std::cerr << "museum-ar-targets: " << camera.Error() << "\n";
        return 1;
    }
    cv::Mat frame;
    int n = 0;
    double total = 0.0;
    while (camera.Grab(frame)) {
        // The clock starts after Grab has returned, so reading and decoding a frame are not
        // charged to the tracker.
        const double t0 = ThreadCpuMs();
        // The time given is made up from the frame number at 30 frames a second: frame 45 is at
        // 1.5 s. It does not depend on how fast the machine works or on the video's own rate.
        const tracking::TrackingState& state = tracker.Track(frame, n / 30.0);
        const double ms = ThreadCpuMs() - t0;
        total += ms;
        // In this mode each frame is a complete JSON object on a line of its own, so a reader can
        // parse the output line by line.
        if (json) {
            std::printf("{\"frame\": %d, \"ms\": %.3f, \"targets\": [", n, ms);
            for (std::size_t i = 0; i < state.targets.size(); ++i) {
                const auto& t = state.targets[i];
                // The separator goes before every item but the first, which leaves no trailing
                // comma and gives an empty array when no plate is found.
                std::printf("%s{\"name\": \"%s\", \"corners\": [", i ? ", " : "", t.name.c_str());
                for (std::size_t c = 0; c < 4; ++c) {
                    std::printf("%s[%.2f, %.2f]", c ? ", " : "", t.corners[c].x, t.corners[c].y);
                }
                std::printf("]}");
            }
            std::printf("]}\n");
        } else {
            std::printf("frame %d  %.2f ms ", n, ms);
            for (const auto& t : state.targets) {
                std::printf(" %s", t.name.c_str());
            }
            std::printf("\n");
        }
        ++n;
    }
    // The summary is left out of JSON output because it would not parse. With no frames the mean
    // is printed as 0 instead of dividing by zero.
    if (!json) {
        std::printf("%d frames, %.2f ms per frame\n", n, n ? total / n : 0.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage("missing command");
    }
    const std::string command = args.front();
    // With the command removed, each function finds its own options from index 0.
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    // Both commands share one function; the flag, true only for build, decides whether the images
    // are rated as a set.
    if (command == "build" || command == "features") {
        return Build(args, command == "build");
    }
    if (command == "rate") {
        return Rate(args);
    }
    if (command == "track") {
        return Track(args);
    }
    return Usage("unknown command " + command);
}
