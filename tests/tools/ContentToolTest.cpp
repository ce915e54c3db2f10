// The authoring tool as a real process: source videos of several kinds made here, transcoded for
// phones, the tracker data, the report and the manifest; a source that cannot be used stops the
// build before it writes anything.
#include "files/DownloadManifest.h"
#include "platform/media/VideoWriter.h"
#include "tests/tools/ToolProcess.h"
#include "tools/content/Transcoder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

namespace fs = std::filesystem;
using toolstest::TempFolder;

// Videos that belong to no plate. With the two plates they make the 8 videos that the log lines
// below count.
const char* const kSections[] = {"Datasheet", "Velmar",       "Tessk",
                                 "Quorind",   "Presentation", "Project"};

// A file that cannot be opened gives an empty string, so a search for text in it fails instead of
// throwing.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The top-level boxes of an mp4 file, in order.
std::vector<std::string> Boxes(const fs::path& file) {
    const std::string bytes = Read(file);
    std::vector<std::string> boxes;
    // A box starts with 8 bytes, its size and then its type, so the loop ends when fewer than that
    // remain.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            // The size is big-endian: the bytes 00 00 01 10 give 272. The cast keeps a byte of
            // 0x80 or more from turning negative and spoiling the higher bits.
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        // The size counts its own header, so a smaller value is no step to the next box, and a
        // size of 0 would loop forever. The type has already been added by then.
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

// Writes 6 frames at 10 a second, which is the 0.6 s expected of the finished videos. It returns
// void because gtest's fatal assertions require that, and such a failure leaves only this helper,
// not the test.
void MakeSource(const fs::path& file, int width, int height, bool sound) {
    media::VideoWriteSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = 10;
    settings.frames = 6;
    settings.withAudio = sound;
    // The video is written under a name ending in .mp4 and then renamed, so the extension asked
    // for changes the name and not the bytes.
    const fs::path made = file.parent_path() / (file.stem().string() + ".made.mp4");
    ASSERT_TRUE(media::WriteVideoFile(made, settings, [](int index, media::Image& picture) {
                    for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
                        // The pattern shifts by 40 with each frame, so the pictures differ. Byte
                        // 10 of frame 2 is 70 + 80 = 150, and values past 255 wrap.
                        picture.rgba[i] = static_cast<std::uint8_t>(i * 7 + index * 40);
                    }
                }).Ok());
    // Replaces a file that is already there, which the test of a changed source relies on.
    fs::rename(made, file);
}

// Builds a complete set of plates and sources for each test, so a test may remove or replace files
// without touching another's.
class ContentTool : public ::testing::Test {
protected:
    ContentTool() : folder_("content-tool") {
        fs::create_directories(plates_);
        fs::create_directories(videos_);
        std::ofstream manifest(plates_ / "manifest.csv");
        manifest << "name,group,source\n";
        // The fixed seed gives the same pictures in every run. Both plates draw from one
        // generator, so the second continues the sequence and looks different from the first.
        cv::RNG rng(11);
        for (const char* name : {"Aves_plate001", "Aves_plate002"}) {
            manifest << name << ",bird,made up\n";
            // Mat takes rows before columns, so this is 300 wide and 400 high, matching the ranges
            // of x and y below.
            cv::Mat image(400, 300, CV_8UC3, cv::Scalar(230, 235, 240));
            for (int i = 0; i < 60; ++i) {
                const cv::Point at(rng.uniform(0, 300), rng.uniform(0, 400));
                cv::circle(image, at, rng.uniform(4, 30),
                           cv::Scalar(rng.uniform(0, 200), rng.uniform(0, 200), 90), cv::FILLED);
            }
            fs::create_directories(plates_ / "birds");
            cv::imwrite((plates_ / "birds" / (std::string(name) + ".jpg")).string(), image);
        }
        manifest.close();
        // Three kinds of source: landscape with sound, portrait without, another container.
        MakeSource(videos_ / "Aves_plate001.mp4", 320, 240, true);
        MakeSource(videos_ / "Aves_plate002.mov", 120, 200, false);
        MakeSource(videos_ / "Datasheet.m4v", 200, 160, false);
        // The other sections are copies of the Datasheet source under another extension, so the
        // tool has to find a source by its stem.
        for (const char* section : kSections) {
            if (std::string(section) == "Datasheet") {
                continue;
            }
            fs::copy_file(videos_ / "Datasheet.m4v", videos_ / (std::string(section) + ".mkv"));
        }
    }
    // Returns the tool's exit status. What it printed is read afterwards through Log().
    int Run() {
        return toolstest::RunTool({MUSEUM_CONTENT_TOOL, "build", "--plates", plates_.string(),
                                   "--videos", videos_.string(), "--out", out_.string(),
                                   "--long-side", "160", "--bitrate", "200000", "--threads", "3"},
                                  log_);
    }
    std::string Log() const { return Read(log_); }

    // Must stay the first member: the paths below are built from it, and members are initialized
    // in the order of declaration.
    TempFolder folder_;
    fs::path plates_ = folder_.Path() / "plates";
    fs::path videos_ = folder_.Path() / "sources";
    fs::path out_ = folder_.Path() / "out";
    fs::path log_ = folder_.Path() / "log.txt";
};

TEST_F(ContentTool, MakesPhoneVideosTrackerDataAReportAndTheManifest) {
    ASSERT_EQ(Run(), 0) << Log();
    std::vector<std::string> names = {"Aves_plate001", "Aves_plate002"};
    names.insert(names.end(), std::begin(kSections), std::end(kSections));
    const std::string report = Read(out_ / "report.html");
    const std::string manifestText = Read(out_ / "videos" / "manifest.json");
    base::Result<DownloadManifest> manifest = DownloadManifest::Parse(manifestText);
    ASSERT_TRUE(manifest.Ok()) << manifest.ErrorText();
    EXPECT_EQ(manifest->Size(), names.size());
    for (const std::string& name : names) {
        const fs::path video = out_ / "videos" / (name + ".mp4");
        const content::SourceInfo info = content::ProbeVideo(video);
        ASSERT_TRUE(info.ok) << name << ": " << info.problem;
        EXPECT_EQ(info.videoCodec, "h264") << name;
        // The longer side becomes 160 whichever way the picture lies: 320x240 gives 160x120, and
        // 120x200 gives 96x160.
        EXPECT_EQ(std::max(info.width, info.height), 160) << name;
        // The sum of the two remainders is 0 only when both sides are even, as video with halved
        // colour planes needs.
        EXPECT_EQ(info.width % 2 + info.height % 2, 0) << name;
        EXPECT_EQ(info.hasAudio, name == "Aves_plate001") << name;
        if (info.hasAudio) {
            EXPECT_EQ(info.audioCodec, "aac");
        }
        EXPECT_NEAR(info.seconds, 0.6, 0.25) << name;
        const std::vector<std::string> boxes = Boxes(video);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        // With moov before mdat a player can start before the whole file has arrived. A missing
        // moov is found at the end, which is not before mdat, so it fails too.
        EXPECT_TRUE(moov < mdat && mdat != boxes.end()) << name << ": the index comes first";
        const DownloadManifest::Entry* entry = manifest->Find(name + ".mp4");
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->sha256, DownloadManifest::Sha256OfFile(video.string()).Value());
        EXPECT_NE(report.find(name + ".mp4"), std::string::npos) << name;
    }
    // The report: each plate's thumbnail and rating, and the other plate as its likeliest
    // confusion (there is only one other).
    for (const char* plate : {"Aves_plate001", "Aves_plate002"}) {
        EXPECT_TRUE(fs::is_regular_file(out_ / "targets" / (std::string(plate) + ".mtd")));
        EXPECT_FALSE(
            cv::imread((out_ / "report" / (std::string(plate) + ".jpg")).string()).empty());
    }
    EXPECT_NE(report.find("<td>Aves_plate001</td><td><img src=\"report/Aves_plate001.jpg\""),
              std::string::npos);
    // The leading cell end means that this name is not the first cell of its row, so it is the
    // confusion column and not the plate's own row.
    EXPECT_NE(report.find("</td><td>Aves_plate002</td><td><img src=\"report/Aves_plate002.jpg\""),
              std::string::npos)
        << report;
    EXPECT_TRUE(fs::is_regular_file(out_ / "content-complete.json"));
    EXPECT_TRUE(fs::is_regular_file(out_ / "API_dev" / "external.php" / "app_translation"));

    // Nothing changed: nothing is transcoded again; one changed source: that one alone.
    std::map<std::string, fs::file_time_type> times;
    // Write times show which videos a later run made again, so they are taken before the second
    // run.
    for (const std::string& name : names) {
        times[name] = fs::last_write_time(out_ / "videos" / (name + ".mp4"));
    }
    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_NE(Log().find("0 of 8 videos to make"), std::string::npos) << Log();
    // Width and height are swapped against the first source, so the new file really differs.
    MakeSource(videos_ / "Aves_plate002.mov", 200, 120, false);
    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_NE(Log().find("1 of 8 videos to make"), std::string::npos) << Log();
    for (const std::string& name : names) {
        const bool changed = fs::last_write_time(out_ / "videos" / (name + ".mp4")) != times[name];
        EXPECT_EQ(changed, name == "Aves_plate002") << name;
    }
}

struct BadSourceRow {
    const char* name;
    const char* file;     // the source replaced (or removed, with no bytes)
    const char* bytes;    // what it holds instead; null: removed
    const char* reported; // in the tool's message
};

// Gtest finds this by the type of its argument and prints the row's name in place of its raw
// bytes.
void PrintTo(const BadSourceRow& row, std::ostream* os) {
    *os << row.name;
}

// Joins the folder set-up to the rows; each row gets a fresh fixture and so an intact set of
// sources to spoil.
class ContentToolBadSource : public ContentTool,
                             public ::testing::WithParamInterface<BadSourceRow> {};

TEST_P(ContentToolBadSource, IsListedAndNothingIsWritten) {
    const BadSourceRow& row = GetParam();
    fs::remove(videos_ / row.file);
    if (row.bytes != nullptr) {
        std::ofstream(videos_ / row.file) << row.bytes;
    }
    EXPECT_EQ(Run(), 1) << Log();
    EXPECT_NE(Log().find(row.reported), std::string::npos) << Log();
    EXPECT_NE(Log().find("nothing was written"), std::string::npos) << Log();
    // The output folder itself must be absent, so the sources have to be checked before it is
    // created.
    EXPECT_FALSE(fs::exists(out_));
}

// The second message stops at the colon, because the reason that follows it is not part of the
// check.
const BadSourceRow kBadSources[] = {
    {"Missing", "Tessk.mkv", nullptr, "Tessk: no source video (Tessk.*)"},
    {"NotAVideo", "Aves_plate002.mov", "<html>not a video</html>",
     "Aves_plate002: Aves_plate002.mov: "},
};

INSTANTIATE_TEST_SUITE_P(Rows, ContentToolBadSource, ::testing::ValuesIn(kBadSources),
                         [](const ::testing::TestParamInfo<BadSourceRow>& row) {
                             // Becomes part of the test's name, so it must be unique and hold only
                             // letters, digits and underscores.
                             return std::string(row.param.name);
                         });

} // namespace
