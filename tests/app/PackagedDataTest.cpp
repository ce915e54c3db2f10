// The tracker data that ships with the app: the real binary, on its own defaults and installed,
// recognises a plate in the camera scene; with its data missing or damaged it says so on the
// camera scene's top bar, and no plate counts as shown.
#include "tests/support/ArVideos.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Plates.h"
#include "tests/support/StillPlatePath.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoDataText =
    "Não foi possível ler os dados de reconhecimento das pranchas. Reinstale o app.";

// From the menu into the camera scene, whose synthetic camera holds Aves_plate001 in view.
constexpr const char* kIntoTheCamera = R"(wait-until screen Menu 10
tap Menu:ButtonContainer/StartButton
wait-until scene AR 30
)";

struct DataCase {
    const char* name;
    enum class Data { Defaults, Installed, Missing, Damaged } data;
    // Lines after kIntoTheCamera.
    std::string script;
    int status;
    std::vector<std::string> output;
};

void PrintTo(const DataCase& c, std::ostream* out) {
    *out << c.name;
}

class PackagedData : public testing::TestWithParam<DataCase> {
protected:
    PackagedData() {
        base_ = fs::path(testing::TempDir()) / ("packaged-data-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "data");
        fs::create_directories(base_ / "cache" / "videos");
    }
    ~PackagedData() override { fs::remove_all(base_); }

    // Every AR video in the cache (the menu only asks whether they are there), and a camera
    // path that shows Aves_plate001 frontal for as long as the visit lasts.
    void Prepare() {
        const std::vector<std::string> names = apptest::ArVideoNames();
        for (const std::string& name : names) {
            std::ofstream(base_ / "cache" / "videos" / (name + ".mp4")) << "video";
        }
        const nlohmann::json path = apptest::StillPlatePath(
            "Aves_plate001", (apptest::PlatesDir() / "birds" / "Aves_plate001.jpg").string(), 600,
            1.0);
        std::ofstream(base_ / "camera-path.json") << path.dump();
    }

    // Installs the build below a prefix of its own; the installed program's path.
    std::string Install() {
        const fs::path prefix = base_ / "prefix";
        apptest::ChildProcess install(
            {MUSEUM_CMAKE_COMMAND, "--install", MUSEUM_BUILD_DIR, "--prefix", prefix.string()},
            base_ / "install.log");
        EXPECT_EQ(install.Wait(std::chrono::seconds(120)), 0) << install.Output();
        return (prefix / "bin" / "museum-ar").string();
    }

    // The build's tracker data with Aves_plate001's file cut short: the other plates load.
    std::string DamagedCopy() {
        const fs::path copy = base_ / "damaged";
        fs::create_directories(copy);
        fs::copy(fs::path(MUSEUM_PACKAGED_DIR) / "targets", copy / "targets",
                 fs::copy_options::recursive);
        const fs::path file = copy / "targets" / "Aves_plate001.mtd";
        fs::resize_file(file, fs::file_size(file) / 2);
        return copy.string();
    }

    fs::path base_;
};

TEST_P(PackagedData, TheCameraSceneRecognisesThePlateOrSaysWhy) {
    ASSERT_TRUE(apptest::HavePlates());
    const DataCase& c = GetParam();
    Prepare();
    std::string binary = MUSEUM_AR_BINARY;
    std::vector<std::string> sets;
    switch (c.data) {
    case DataCase::Data::Defaults:
        break;
    case DataCase::Data::Installed:
        binary = Install();
        ASSERT_TRUE(fs::is_regular_file(fs::path(binary).parent_path().parent_path() /
                                        MUSEUM_INSTALL_ASSETS / "packaged/targets/flor21.mtd"))
            << "the installed app carries the tracker data";
        break;
    case DataCase::Data::Missing:
        fs::create_directories(base_ / "empty");
        sets = {"--set", "packaged_assets=" + (base_ / "empty").string()};
        break;
    case DataCase::Data::Damaged:
        sets = {"--set", "packaged_assets=" + DamagedCopy()};
        break;
    }
    const fs::path script = base_ / "visit.txt";
    std::ofstream(script) << kIntoTheCamera << c.script;
    std::vector<std::string> args = {
        binary,        "--headless",
        "--script",    script.string(),
        "--data-dir",  (base_ / "data").string(),
        "--cache-dir", (base_ / "cache").string(),
        "--set",       "server_base=http://127.0.0.1:1",
        "--set",       "videos_link=http://127.0.0.1:1/videos/",
        "--set",       "camera=synthetic:" + (base_ / "camera-path.json").string()};
    args.insert(args.end(), sets.begin(), sets.end());
    apptest::ChildProcess app(std::move(args), base_ / "run.log",
                              {"LANG=pt_BR.UTF-8", "HOME=" + base_.string(), "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(app.Started());
    const int status = app.Wait(std::chrono::seconds(120));
    const std::string output = app.Output();
    const std::string tail = output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
    EXPECT_EQ(status, c.status) << c.name << "\n" << tail;
    for (const std::string& text : c.output) {
        EXPECT_NE(output.find(text), std::string::npos) << c.name << ": no '" << text << "'\n"
                                                        << tail;
    }
}

const std::string kRecognised = R"(wait-until log "AR: recognised plate Aves_plate001" 20
wait-until shown Targets/ImageTarget001/VideoPlane 5
expect-text AR:TopBar/Label "Aponte a câmera para uma prancha: o vídeo dela aparece sobre a imagem."
)";
const std::string kTold =
    std::string("wait 3\nexpect-text AR:TopBar/Label \"") + kNoDataText + "\"\n";
// Straight after the load, before the scene's first frame has run.
const std::string kNotShown = "wait-until shown Targets/ImageTarget001/VideoPlane 3\n";

const std::vector<DataCase> kCases = {
    {"on its defaults", DataCase::Data::Defaults, kRecognised, 0, {"passed"}},
    {"installed", DataCase::Data::Installed, kRecognised, 0, {"passed"}},
    {"without its data", DataCase::Data::Missing, kTold, 0, {"cannot open tracker data file"}},
    {"without its data, no plate shown",
     DataCase::Data::Missing,
     kNotShown,
     1,
     {"not met within 3 s"}},
    {"with a damaged data file",
     DataCase::Data::Damaged,
     kTold,
     0,
     {"Aves_plate001.mtd: tracker data file is truncated"}},
};

std::string CaseName(const testing::TestParamInfo<DataCase>& info) {
    const char* names[] = {"Defaults", "Installed", "Missing", "MissingNotShown", "Damaged"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Data, PackagedData, testing::ValuesIn(kCases), CaseName);

} // namespace
