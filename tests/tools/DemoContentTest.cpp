/*
 * Runs the demo content program as a real process on three small drawn plates and examines the
 * folder it fills. The fixture makes the plates, and each run writes to the same output folder, so
 * a second run in a test meets what the first one left. File times taken between runs tell what
 * was kept and what was made again, after a complete run, an interrupted one and one with other
 * options. Wrong input is checked by exit status and log text. The last test calls the camera path
 * code directly, with the whole catalogue and without any files.
 */
#include "files/DownloadManifest.h"
#include "platform/tracking/TargetDataFile.h"
#include "tests/tools/ToolProcess.h"
#include "tools/democontent/CameraPath.h"
#include "tools/democontent/PlateSet.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

namespace {

namespace fs = std::filesystem;
using toolstest::TempFolder;

// A plate folder of three small made-up plates, one per group.
void MakePlates(const fs::path& folder) {
    // The subfolder is where the image goes; the manifest gets only the name, the group and a
    // source text.
    const struct {
        const char* name;
        const char* group;
        const char* sub;
    } plates[] = {{"Aves_plate001", "bird", "birds"},
                  {"flor01", "flora", "flora"},
                  {"velmar1", "founder card", "founders"}};
    // The folder must already exist, since an ofstream does not create it and the rows would be
    // lost.
    std::ofstream manifest(folder / "manifest.csv");
    manifest << "name,group,source\n";
    // A fixed seed draws the same pictures in every run, and the one generator carries on from
    // plate to plate, so the three differ.
    cv::RNG rng(7);
    for (const auto& plate : plates) {
        manifest << plate.name << "," << plate.group << ",made up\n";
        cv::Mat image(400, 300, CV_8UC3, cv::Scalar(230, 235, 240));
        for (int i = 0; i < 60; ++i) {
            // The upper bounds are exclusive, so each shape starts inside the picture of 300 by
            // 400; what reaches past an edge is cut off by OpenCV.
            const cv::Point at(rng.uniform(0, 300), rng.uniform(0, 400));
            const cv::Scalar colour(rng.uniform(0, 200), rng.uniform(0, 200), rng.uniform(0, 200));
            // Takes turns between discs and rectangles, 30 of each, which gives the picture both
            // curves and sharp corners.
            if (i % 2 == 0) {
                cv::circle(image, at, rng.uniform(4, 30), colour, cv::FILLED);
            } else {
                cv::rectangle(image, at, at + cv::Point(rng.uniform(5, 40), rng.uniform(5, 40)),
                              colour, cv::FILLED);
            }
        }
        fs::create_directories(folder / plate.sub);
        cv::imwrite((folder / plate.sub / (std::string(plate.name) + ".jpg")).string(), image);
    }
    std::ofstream(folder / "SOURCES.md") << "# Made-up plates\n";
}

// Maps each file's path, relative to the folder, to its write time. Two equal maps therefore mean
// that no file was added, removed or written again between them.
std::map<fs::path, fs::file_time_type> Files(const fs::path& folder) {
    std::map<fs::path, fs::file_time_type> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder)] = entry.last_write_time();
        }
    }
    return files;
}

// A file that cannot be opened reads as empty, so a missing log or page shows up in the checks
// that use the text.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks a camera path file as the app's synthetic camera reads it; returns the plate names of
// each segment.
std::vector<std::vector<std::string>> CheckCameraPath(const fs::path& file) {
    // Parsing and at() throw on broken text or a missing key, and gtest reports that as a failure
    // of the calling test.
    const auto path = nlohmann::json::parse(Read(file));
    EXPECT_EQ(path.at("width"), 640);
    EXPECT_EQ(path.at("height"), 480);
    EXPECT_EQ(path.at("fov"), 60);
    EXPECT_EQ(path.at("seed"), 1);
    EXPECT_EQ(path.at("loop"), true);
    // Kept in the order of the file, because the segments refer to plates by their position in
    // this list.
    std::vector<std::string> names;
    for (const auto& plate : path.at("plates")) {
        names.push_back(plate.at("name"));
        // Image names are relative to the folder of the path file, not to the working directory.
        const fs::path image = file.parent_path() / plate.at("image").get<std::string>();
        const cv::Mat picture = cv::imread(image.string());
        EXPECT_FALSE(picture.empty()) << image;
        EXPECT_LE(std::max(picture.cols, picture.rows), 1024) << image;
    }
    std::vector<std::vector<std::string>> shown;
    for (const auto& segment : path.at("segments")) {
        EXPECT_GE(segment.at("frames").get<int>(), 1);
        for (const char* key : {"gain", "gamma", "blur", "noise"}) {
            EXPECT_TRUE(segment.at(key).is_number()) << key;
        }
        // Added even when the segment shows no plate, so that entry n of the result stays segment
        // n of the file.
        shown.emplace_back();
        for (const auto& placement : segment.at("plates")) {
            const int index = placement.at("plate");
            EXPECT_GE(index, 0);
            EXPECT_LT(index, static_cast<int>(names.size()));
            // An index out of range has only been noted by the checks above; at() then throws
            // instead of reading outside the list.
            shown.back().push_back(names.at(static_cast<std::size_t>(index)));
            // A placement gives the plate's pose at the start and at the end of the segment, and
            // both need the full set of numbers.
            for (const char* end : {"from", "to"}) {
                for (const char* key : {"x", "y", "area", "tilt", "tiltAxis", "roll"}) {
                    EXPECT_TRUE(placement.at(end).at(key).is_number()) << end << "." << key;
                }
            }
        }
    }
    return shown;
}

class DemoContent : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so the plates folder exists by the time
    // it is filled.
    DemoContent() : folder_("demo") { MakePlates(plates_); }

    // Extra options come after the standard ones. A test that passes --seconds again thus relies
    // on the later value replacing the 0.4 given here.
    int Run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {MUSEUM_DEMO_CONTENT,
                                         "--out",
                                         out_.string(),
                                         "--plates",
                                         plates_.string(),
                                         "--seconds",
                                         "0.4",
                                         "--fps",
                                         "10",
                                         "--size",
                                         "64x80",
                                         "--camera-video-seconds",
                                         "0.5"};
        args.insert(args.end(), extra.begin(), extra.end());
        return toolstest::RunTool(args, log_);
    }
    std::string Log() const { return Read(log_); }

    // Declared first because the paths below use it while they are being initialized.
    TempFolder folder_;
    // Creates the folder as well as naming it, as the constructor writes into it straight away.
    fs::path plates_ = [this] {
        fs::create_directories(folder_.Path() / "plates");
        return folder_.Path() / "plates";
    }();
    fs::path out_ = folder_.Path() / "content";
    fs::path log_ = folder_.Path() / "demo.log";
};

TEST_F(DemoContent, MakesEverythingOnceAndThenLeavesTheFolderAlone) {
    ASSERT_EQ(Run(), 0) << Log();
    std::vector<std::string> expected = {"content-complete.json",
                                         "online.html",
                                         "exhibition.html",
                                         "SOURCES.md",
                                         "API_dev/external.php/app_translation",
                                         "translations/AppTranslate.csv",
                                         "camera-path.json",
                                         "camera-path.y4m"};
    // Each plate has to yield a video, its tracker data and a picture for the synthetic camera.
    for (const char* name : {"Aves_plate001", "flor01", "velmar1"}) {
        expected.push_back(std::string("videos/") + name + ".mp4");
        expected.push_back(std::string("targets/") + name + ".mtd");
        expected.push_back(std::string("camera-plates/") + name + ".jpg");
        const auto targets =
            tracking::LoadTargetFile((out_ / "targets" / (std::string(name) + ".mtd")).string());
        ASSERT_TRUE(targets) << name << ": " << targets.Error();
        // The target inside the file must carry the plate's name too, so a file with another
        // plate's data under the right name fails.
        EXPECT_EQ(targets.Value().at(0).name, name);
    }
    for (const std::string& name : democontent::LibrasNames()) {
        expected.push_back("videos/" + name + ".mp4");
    }
    const auto made = Files(out_);
    for (const std::string& file : expected) {
        EXPECT_TRUE(made.count(file)) << file << " is missing";
    }
    // A name with .part belongs to a file still being written, so none may be left after a
    // successful run.
    for (const auto& [file, time] : made) {
        EXPECT_EQ(file.string().find(".part"), std::string::npos) << file;
    }

    const auto answer = nlohmann::json::parse(Read(out_ / "API_dev/external.php/app_translation"));
    EXPECT_GT(answer.at("translate_version").get<int>(), 0);
    EXPECT_EQ(answer.at("translate_url"), "translations/AppTranslate.csv");
    // The copy in the source tree is the reference. The generated file must differ from it, yet
    // have the same number of lines.
    const std::string shipped =
        Read(fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets" / "resources" / "AppTranslate.csv");
    const std::string newer = Read(out_ / "translations" / "AppTranslate.csv");
    EXPECT_NE(newer, shipped);
    EXPECT_EQ(std::count(newer.begin(), newer.end(), '\n'),
              std::count(shipped.begin(), shipped.end(), '\n'))
        << "one row changes, none is added or lost";

    const auto shown = CheckCameraPath(out_ / "camera-path.json");
    ASSERT_FALSE(shown.empty());
    // The path opens with this plate alone, so a camera that follows it has a single target at
    // first.
    EXPECT_EQ(shown.front(), std::vector<std::string>{"Aves_plate001"});
    // Half a second of the path at its rate, whole 640x480 4:2:0 frames after the header.
    const std::string video = Read(out_ / "camera-path.y4m");
    const std::string header = "YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n";
    EXPECT_EQ(video.substr(0, header.size()), header);
    // Half a second at 30 frames a second is 15 frames. Each is the 6 bytes of "FRAME" and its
    // line end plus 460800 bytes of picture, a full brightness plane and two colour planes of a
    // quarter each.
    EXPECT_EQ(video.size(), header.size() + 15 * (6 + 640 * 480 * 3 / 2));

    // The manifest lists every other file of videos/ as it is.
    {
        std::ifstream in(out_ / "videos" / "manifest.json");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        base::Result<DownloadManifest> manifest = DownloadManifest::Parse(text);
        ASSERT_TRUE(manifest.Ok()) << manifest.ErrorText();
        EXPECT_EQ(manifest->Version().size(), 16u);
        std::size_t listed = 0;
        for (const auto& entry : fs::directory_iterator(out_ / "videos")) {
            const std::string name = entry.path().filename().string();
            // The manifest does not list itself, so it is left out of the count as well.
            if (name == "manifest.json") {
                continue;
            }
            ++listed;
            const DownloadManifest::Entry* found = manifest->Find(name);
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(found->size, static_cast<std::int64_t>(entry.file_size())) << name;
            EXPECT_EQ(found->sha256, DownloadManifest::Sha256OfFile(entry.path().string()).Value())
                << name;
        }
        // The loop shows that each file is listed; equal counts show that no entry is left over
        // without a file.
        EXPECT_EQ(manifest->Size(), listed);
    }

    // Done: a second run changes nothing.
    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_NE(Log().find("is complete"), std::string::npos) << Log();
    // The times are compared along with the names, so a file rewritten with the same content would
    // be noticed.
    EXPECT_EQ(Files(out_), made);
}

TEST_F(DemoContent, AHalfMadeFolderIsFinishedAndOneMadeOtherwiseIsRedone) {
    ASSERT_EQ(Run(), 0) << Log();
    // The times of the untouched result are the reference for all the later runs in this test.
    const auto whole = Files(out_);

    // As if killed during the videos: no marker, one video missing, one half written.
    fs::remove(out_ / "content-complete.json");
    fs::remove(out_ / "videos" / "flor01.mp4");
    // A leftover under the temporary name must neither be taken for the finished video nor remain
    // in the folder.
    std::ofstream(out_ / "videos" / "flor01.part.mp4") << "half a video";
    ASSERT_EQ(Run(), 0) << Log();
    auto after = Files(out_);
    EXPECT_FALSE(after.count("videos/flor01.part.mp4"));
    ASSERT_TRUE(after.count("videos/flor01.mp4"));
    ASSERT_TRUE(after.count("content-complete.json"));
    // The costly parts stay; only the pages, which take no time, are written again.
    for (const auto& [file, time] : whole) {
        // The first part of the relative path. For a file at the top level that is the file's own
        // name, which is why camera-path.y4m can be compared as if it were a folder.
        const std::string folder = file.begin()->string();
        // The manifest lists the videos, so a new one makes it anew.
        if (file != "videos/flor01.mp4" && file != "videos/manifest.json" &&
            (folder == "videos" || folder == "targets" || folder == "camera-plates" ||
             folder == "camera-path.y4m")) {
            EXPECT_EQ(after.at(file), time) << file << " was made again";
        }
    }

    // The marker alone does not make a folder complete.
    fs::remove(out_ / "targets" / "velmar1.mtd");
    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_TRUE(fs::exists(out_ / "targets" / "velmar1.mtd"));

    // Other options: everything is made anew.
    ASSERT_EQ(Run({"--seconds", "0.3"}), 0) << Log();
    after = Files(out_);
    // This video was kept by the runs before, so a new time shows that the changed length caused
    // it to be made again.
    EXPECT_NE(after.at("videos/Velmar.mp4"), whole.at("videos/Velmar.mp4"));
    // A longer camera video is another option too.
    ASSERT_EQ(Run({"--seconds", "0.3", "--camera-video-seconds", "0.6"}), 0) << Log();
    // 0.6 s at 30 frames a second is 18 frames, against 15 before.
    EXPECT_EQ(fs::file_size(out_ / "camera-path.y4m"),
              std::string("YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n").size() +
                  18 * (6 + 640 * 480 * 3 / 2));
    // So is a camera video from further into the path.
    ASSERT_EQ(
        Run({"--seconds", "0.3", "--camera-video-seconds", "0.6", "--camera-video-from", "20.5"}),
        0)
        << Log();
    // The start does not affect the length, so the size stays at 18 frames.
    EXPECT_EQ(fs::file_size(out_ / "camera-path.y4m"),
              std::string("YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n").size() +
                  18 * (6 + 640 * 480 * 3 / 2));
    // The size cannot show a different start, so the recorded options are read: 20.5 s times 30 is
    // frame 615.
    EXPECT_NE(Read(out_ / "content-options.json").find("\"camera_video_first_frame\": 615"),
              std::string::npos);
}

// The plate stays in the manifest while its image is gone. The run must name it and write no
// marker, or a later run could take the folder for finished.
TEST_F(DemoContent, AMissingPlateImageFailsAndLeavesNoMarker) {
    fs::remove(plates_ / "flora" / "flor01.jpg");
    EXPECT_EQ(Run(), 1) << Log();
    EXPECT_NE(Log().find("flor01"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(out_ / "content-complete.json"));
}

TEST_F(DemoContent, ACameraVideoLengthOrStartOutOfRangeIsRefused) {
    // The last row is within 0 to 600 but past the end of the path, so it gets a message of its
    // own and not the one about the range.
    const struct {
        const char* flag;
        const char* value;
        const char* error;
    } cases[] = {
        {"--camera-video-seconds", "0", "expected a positive number up to 600"},
        {"--camera-video-seconds", "-1", "expected a positive number up to 600"},
        {"--camera-video-seconds", "601", "expected a positive number up to 600"},
        {"--camera-video-seconds", "half", "expected a positive number up to 600"},
        {"--camera-video-from", "-1", "expected a number of seconds from 0 to 600"},
        {"--camera-video-from", "soon", "expected a number of seconds from 0 to 600"},
        {"--camera-video-from", "500", "the camera path lasts"},
    };
    for (const auto& c : cases) {
        // A refused option exits with 2, while a build that fails on its input exits with 1.
        EXPECT_EQ(Run({c.flag, c.value}), 2) << c.flag << " " << c.value;
        EXPECT_NE(Log().find(std::string(c.flag) + ": " + c.error), std::string::npos) << Log();
        // The options have to be checked before the output folder is created, and as it stays
        // absent, each row starts from the same state.
        EXPECT_FALSE(fs::exists(out_)) << c.flag << " " << c.value;
    }
}

TEST(DemoCameraPath, OverTheWholeCatalogueShowsManyPlatesSomeTogether) {
    // The three plates of the other tests are too few to show variety, so the path is built from
    // the full list of names.
    const auto path = democontent::MakeCameraPath(democontent::CatalogueArNames());
    std::set<std::string> plates;
    // The largest number of plates in any one segment, while the next counter holds the segments
    // that show none.
    std::size_t most = 0;
    int empty = 0;
    const auto& segments = path.at("segments");
    for (const auto& segment : segments) {
        most = std::max(most, segment.at("plates").size());
        empty += segment.at("plates").empty() ? 1 : 0;
    }
    for (const auto& plate : path.at("plates")) {
        plates.insert(plate.at("name").get<std::string>());
    }
    EXPECT_EQ(path.at("plates").at(0).at("name"), "Aves_plate001");
    // Held still about 3 s at 30 frames a second, then moving.
    const auto& first = segments.at(0).at("plates").at(0);
    EXPECT_EQ(first.at("from"), first.at("to"));
    EXPECT_GE(segments.at(0).at("frames").get<int>(), 60);
    EXPECT_NE(segments.at(1).at("plates").at(0).at("from"),
              segments.at(1).at("plates").at(0).at("to"));
    EXPECT_GE(plates.size(), 8u);
    // Exactly 3: at least one segment shows three plates together, and none shows more.
    EXPECT_EQ(most, 3u);
    // Segments without a plate matter as well, since there a tracker has to lose its target and
    // find one again.
    EXPECT_GE(empty, 3);
}

} // namespace
