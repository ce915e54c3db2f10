// A museum's own content end to end: source videos of several containers and codecs, made here,
// go through museum-content build with two real plates; the content server serves the folder,
// and the real museum-ar binary, headless on a visitor script, fetches the videos, checks each
// against the manifest and recognises a plate in the camera scene.
#include "files/DownloadManifest.h"
#include "platform/media/VideoWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ContentServerProcess.h"
#include "tests/support/Plates.h"
#include "tests/support/StillPlatePath.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The plates that go through the build; each has a source video of the same name in kSources.
constexpr const char* kPlates[] = {"Aves_plate001", "Aves_plate002"};
// The build gets one video for each section as well, so 2 plates + 6 sections make the 8 manifest
// files expected later.
constexpr const char* kSections[] = {"Datasheet", "Velmar",       "Tessk",
                                     "Quorind",   "Presentation", "Project"};

// Reads in binary mode so that video bytes compare exactly. A file that cannot be opened gives an
// empty string.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Tail(const std::string& text) {
    // Keeps the last 4000 characters, where a failing run's final messages are; shorter text comes
    // back whole because the start is then 0.
    return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}

// A source as a museum's editor might export it.
struct Source {
    const char* file;
    const char* container;
    const char* encoder;
    int width, height, frames;
    bool sound;
};

// The file stem is the name the content is built under. Shapes differ too: landscape, upright and
// square pictures, with and without sound. At 10 frames per second, 15 frames last 1.5 s.
const Source kSources[] = {
    {"Aves_plate001.webm", "webm", "libvpx", 320, 240, 15, false},
    {"Aves_plate002.mov", "mov", "mpeg4", 180, 320, 10, true},
    {"Datasheet.mkv", "matroska", "libx264", 240, 160, 10, true},
    {"Presentation.avi", "avi", "mpeg4", 200, 200, 10, false},
};

// Keeps everything for one run under base_: plates_ and sources_ feed the build, content_ receives
// its result and is served, and the app's cache, the logs and the screenshot lie beside them.
class ExhibitionContentEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without the plates nothing
        // is built.
        ASSERT_TRUE(apptest::HavePlates());
        // Process ids are reused, so a folder kept by an earlier failed run may have the same
        // name.
        fs::remove_all(base_);
        fs::create_directories(plates_ / "birds");
        fs::create_directories(sources_);
        fs::create_directories(base_ / "camera-plates");
        // The stream closes when SetUp returns, so the list is fully written before the build tool
        // reads it.
        std::ofstream manifest(plates_ / "manifest.csv");
        manifest << "name,group,source\n";
        for (const char* plate : kPlates) {
            manifest << plate << ",bird,scan\n";
            const fs::path image = apptest::PlatesDir() / "birds" / (std::string(plate) + ".jpg");
            fs::copy_file(image, plates_ / "birds" / image.filename());
            // This second copy is for the synthetic camera, whose path file names the image as
            // camera-plates/....
            fs::copy_file(image, base_ / "camera-plates" / image.filename());
        }
    }
    void TearDown() override {
        // A failed run keeps its folder with the logs for study. The error code overload stops a
        // failed removal from throwing.
        if (!HasFailure()) {
            std::error_code ignored;
            fs::remove_all(base_, ignored);
        }
    }

    static void MakeSource(const fs::path& file, const Source& source) {
        media::VideoWriteSettings settings;
        settings.container = source.container;
        settings.encoder = source.encoder;
        settings.width = source.width;
        settings.height = source.height;
        settings.fps = 10;
        settings.frames = source.frames;
        settings.withAudio = source.sound;
        const base::Status made =
            media::WriteVideoFile(file, settings, [](int index, media::Image& picture) {
                for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
                    // Gives each frame a moving byte pattern: the value rises by one every five
                    // bytes and by 25 per frame, wrapping at 256. Byte 10 of frame 2 gets 10 / 5 +
                    // 50 = 52.
                    picture.rgba[i] = static_cast<std::uint8_t>(i / 5 + index * 25);
                }
            });
        ASSERT_TRUE(made.Ok()) << file << ": " << made.Error();
    }

    // Must stay declared before the paths below, which are built from it: members are initialised
    // in declaration order.
    fs::path base_ =
        fs::path(testing::TempDir()) / ("exhibition-e2e-" + std::to_string(::getpid()));
    fs::path plates_ = base_ / "plates";
    fs::path sources_ = base_ / "sources";
    fs::path content_ = base_ / "content";
};

TEST_F(ExhibitionContentEndToEnd, BuiltContentIsFetchedVerifiedAndAPlateIsRecognised) {
    for (const Source& source : kSources) {
        MakeSource(sources_ / source.file, source);
    }
    // The sections without a source of their own share the Datasheet's.
    for (const char* section : kSections) {
        bool made = false;
        for (const Source& source : kSources) {
            // The extension is ignored, so Datasheet.mkv and Presentation.avi count as made;
            // Velmar, Tessk, Quorind and Project get copies.
            made = made || fs::path(source.file).stem() == section;
        }
        if (!made) {
            fs::copy_file(sources_ / "Datasheet.mkv", sources_ / (std::string(section) + ".mkv"));
        }
    }
    apptest::ChildProcess build({MUSEUM_CONTENT_TOOL, "build", "--plates", plates_.string(),
                                 "--videos", sources_.string(), "--out", content_.string(),
                                 "--long-side", "320", "--bitrate", "300000", "--threads", "3"},
                                base_ / "build.log");
    // The build must finish before its manifest is read and its folder served; its output is shown
    // if it fails or runs over the limit.
    ASSERT_EQ(build.Wait(std::chrono::seconds(300)), 0) << build.Output();
    const base::Result<DownloadManifest> manifest =
        DownloadManifest::Parse(Read(content_ / "videos" / "manifest.json"));
    ASSERT_TRUE(manifest.Ok()) << manifest.ErrorText();
    ASSERT_EQ(manifest->Size(), 8u);

    apptest::ContentServerProcess server(MUSEUM_CONTENT_SERVER, content_);
    ASSERT_GT(server.Port(), 0) << "the content server did not start";

    // The camera holds the first plate still before it.
    const nlohmann::json path =
        apptest::StillPlatePath("Aves_plate001", "camera-plates/Aves_plate001.jpg", 300, 2.0);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // app starts. The script below is written the same way.
    std::ofstream(base_ / "camera-path.json") << path.dump(2);

    // The catalogue's other videos are not in this exhibition: once they have failed the
    // visitor goes on with those there are.
    const fs::path shot = base_ / "ar.png";
    const fs::path script = base_ / "visit.txt";
    // Each wait-until has its own limit. The script waits for the video plane, pauses, and waits
    // for it again, so the screenshot is taken with the plane shown after the pause and not only
    // when it first appears.
    std::ofstream(script) << "wait-until screen Menu 10\n"
                             "tap Menu:ButtonContainer/StartButton\n"
                             "wait-until shown Loading:Container/Choices 150\n"
                             "tap Loading:Container/Choices/ContinueButton\n"
                             "wait-until scene AR 20\n"
                             "wait-until shown Targets/ImageTarget001/VideoPlane 60\n"
                             "wait 1\n"
                             "wait-until shown Targets/ImageTarget001/VideoPlane 10\n"
                             "screenshot " +
                                 shot.string() + "\n";
    std::vector<std::string> args =
        apptest::HeadlessVisitArgs(MUSEUM_AR_BINARY, script, base_, server.Base());
    // Points the app at the built content for its packaged assets and at the path file for its
    // camera, so the plate it sees is one that the build processed.
    args.insert(args.end(), {"--set", "packaged_assets=" + content_.string(), "--set",
                             "camera=synthetic:" + (base_ / "camera-path.json").string()});
    // A fixed language keeps the run independent of the machine's locale, and HOME inside base_
    // keeps files written there within the test's folder.
    apptest::ChildProcess app(std::move(args), base_ / "app.log",
                              {"LANG=pt_BR.UTF-8", "HOME=" + base_.string(), "PATH=/usr/bin:/bin"});
    const int status = app.Wait(std::chrono::seconds(240));
    const std::string output = app.Output();
    ASSERT_EQ(status, 0) << Tail(output);
    // Ties the manifest the app loaded to the one the build wrote, by version and by file count.
    EXPECT_NE(output.find("VideoManager: manifest " + manifest->Version() + ", 8 files"),
              std::string::npos)
        << Tail(output);
    // Asking for the size of a missing file would throw, so a missing screenshot counts as 0 and
    // fails the comparison.
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0u, 1000u);

    // Both plates' videos came whole, checked against their entries before they took their
    // names; the record of the check lies beside them.
    for (const char* plate : kPlates) {
        // Adds the plate's name to any failure in this round of the loop.
        SCOPED_TRACE(plate);
        const std::string name = std::string(plate) + ".mp4";
        const fs::path cached = base_ / "cache" / "videos" / name;
        const DownloadManifest::Entry* entry = manifest->Find(name);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(fs::is_regular_file(cached));
        // The cached bytes are compared with the served file, and then size and hash with the
        // manifest entry, so a manifest that disagrees with its own content would fail as well.
        EXPECT_EQ(Read(cached), Read(content_ / "videos" / name));
        // The entry's size is signed while file_size is unsigned, hence the cast before comparing.
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(cached)), entry->size);
        EXPECT_EQ(DownloadManifest::Sha256OfFile(cached.string()).Value(), entry->sha256);
        EXPECT_TRUE(fs::is_regular_file(base_ / "cache" / "videos-checked" / name));
    }
}

} // namespace
