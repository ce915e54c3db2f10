// The rows of the fault matrix that need the real museum-ar binary: killed at random points of
// its fetch and started again, and started on corrupted stored files.
#include "tests/reliability/FaultFixture.h"
#include "tests/screens/ScreensFixture.h"
#include "tests/support/ArVideos.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

using reliability::Body;
using reliability::ReadAll;
using reliability::TemporaryFiles;
using reliability::WriteAll;
namespace fs = std::filesystem;

struct AppRun {
    int status = -1;
    bool killed = false;
    std::string output;
};

class AppProcessTest : public testing::Test {
protected:
    AppProcessTest() : AppProcessTest("app") {}
    explicit AppProcessTest(const std::string& lane) {
        base_ = fs::path(testing::TempDir()) /
                ("reliability-" + lane + "-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        assets_ = screenstest::AssembleAssets(base_ / "assets");
        content_ = base_ / "content";
        fs::create_directories(content_ / "videos");
        fs::create_directories(content_ / "translations");
        fs::create_directories(base_ / "data");
        fs::create_directories(base_ / "cache");
    }
    ~AppProcessTest() override {
        // The memory figure of the fault matrix: the app binary's peak over this test's runs.
        std::printf("museum-ar peak resident memory over this test's runs: %.1f MB\n",
                    static_cast<double>(peakKilobytes_) / 1024.0);
        server_.reset();
        fs::remove_all(base_);
    }

    std::string Base() const { return server_ ? server_->Base() : "http://127.0.0.1:1"; }
    long peakKilobytes_ = 0;

    // Runs the app headless on the wall clock; with `killAfter` it is killed then, else after
    // `limit` seconds.
    AppRun RunApp(const std::string& script, double killAfter = 0.0, int limit = 60) {
        const fs::path scriptFile = base_ / "visit.txt";
        WriteAll(scriptFile, script);
        const fs::path log = base_ / "run.log";
        std::vector<std::string> args =
            apptest::HeadlessVisitArgs(MUSEUM_AR_BINARY, scriptFile, base_, Base());
        apptest::ChildProcess app(std::move(args), log,
                                  {"MUSEUM_AR_ASSETS=" + assets_.string(), "LANG=pt_BR.UTF-8",
                                   "HOME=" + base_.string(), "PATH=/usr/bin:/bin"});
        AppRun run;
        if (!app.Started()) {
            run.output = "could not start " MUSEUM_AR_BINARY;
            return run;
        }
        run.status = app.Wait(std::chrono::milliseconds(
            static_cast<int>(1000 * (killAfter > 0.0 ? killAfter : limit))));
        run.killed = run.status == -1 && killAfter > 0.0;
        run.output = ReadAll(log);
        peakKilobytes_ = std::max(peakKilobytes_, app.PeakKilobytes());
        return run;
    }
    static std::string Tail(const AppRun& run) {
        return run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    }

    static std::vector<std::string> ArNames() { return apptest::ArVideoNames(); }

    fs::path base_;
    fs::path assets_;
    fs::path content_;
    std::unique_ptr<reliability::ContentServer> server_;
};

// One app with folders and a throttled server of its own, killed during its fetch again and
// again, then run to the end.
class KillLane : public AppProcessTest {
public:
    static constexpr std::size_t kSize = 32 * 1024;

    explicit KillLane(const std::string& lane, unsigned seed)
        : AppProcessTest(lane), random_(seed) {}
    void TestBody() override {}

    void Prepare() {
        for (const std::string& name : ArNames()) {
            WriteAll(content_ / "videos" / (name + ".mp4"), Body(name, kSize));
        }
        table_ = ReadAll(screenstest::SourceRoot() / "assets/resources/AppTranslate.csv");
        WriteAll(content_ / "translations" / "AppTranslate.csv", table_);
        // Two thirds of a second a video, four at a time: the set takes some 12 s, well over the
        // killed runs' share of it together, so every kill lands in the middle of the fetch.
        server_ = std::make_unique<reliability::ContentServer>(
            content_, std::vector<std::string>{"--rate", "48000"}, reliability::Tls::None, 1);
        // What a writer killed half way leaves: the next start removes it.
        WriteAll(base_ / "cache" / "videos" / "flor01.mp4.museum-tmp-4242-0", "half a vid");
        WriteAll(base_ / "data" / "AppTranslate.csv.museum-tmp-4242-1", "key,pt_br");
    }
    // Files under their final names that are not the server's whole copy, by name.
    std::vector<std::string> Broken(int& whole) const {
        std::vector<std::string> broken;
        whole = 0;
        for (const std::string& name : ArNames()) {
            const fs::path file = base_ / "cache" / "videos" / (name + ".mp4");
            if (fs::exists(file)) {
                if (ReadAll(file) != Body(name, kSize)) {
                    broken.push_back(name);
                }
                ++whole;
            }
        }
        const fs::path stored = base_ / "data" / "AppTranslate.csv";
        if (fs::exists(stored) && ReadAll(stored) != table_) {
            broken.push_back("AppTranslate.csv");
        }
        return broken;
    }
    // Kills the app `runs` times at random points after the splash screen, when the menu has
    // begun the fetch; notes what each kill left.
    void KillRuns(int runs) {
        // The splash screen waits 3 s of wall time; the fetch starts when the menu opens.
        std::uniform_real_distribution<double> when(3.4, 4.6);
        for (int run = 0; run < runs; ++run) {
            const AppRun killed = RunApp("wait 60\n", when(random_));
            notes_.push_back(killed.killed ? "" : "run ended by itself: " + Tail(killed));
            int whole = 0;
            const std::vector<std::string> broken = Broken(whole);
            for (const std::string& name : broken) {
                notes_.push_back("run " + std::to_string(run) + " left " + name + " cut short");
            }
            if (whole < previous_) {
                notes_.push_back("run " + std::to_string(run) + " lost a whole file");
            }
            midFetch_ += whole < 72 ? 1 : 0;
            previous_ = whole;
        }
        last_ = RunApp(R"(wait-until screen Menu 6
tap Menu:ButtonContainer/StartButton
wait-until scene AR 40
)");
    }
    void Check(int runs) {
        ASSERT_GT(server_->Port(), 0);
        for (const std::string& note : notes_) {
            EXPECT_TRUE(note.empty()) << base_ << ": " << note;
        }
        EXPECT_EQ(midFetch_, runs) << "some kills came after the fetch had ended";
        EXPECT_GT(previous_, 0) << "the killed runs made progress";
        EXPECT_EQ(last_.status, 0) << Tail(last_);
        int whole = 0;
        EXPECT_TRUE(Broken(whole).empty());
        EXPECT_EQ(whole, 72) << "the set completes";
        EXPECT_NE(last_.output.find("72 of 72 AR videos cached"), std::string::npos)
            << "the app shows what is on disk: " << Tail(last_);
        EXPECT_TRUE(TemporaryFiles(base_ / "cache").empty());
        EXPECT_TRUE(TemporaryFiles(base_ / "data").empty());
        EXPECT_EQ(ReadAll(base_ / "data" / "AppTranslate.csv"), table_);
    }

private:
    std::mt19937 random_;
    std::string table_;
    std::vector<std::string> notes_;
    int midFetch_ = 0;
    int previous_ = 0;
    AppRun last_;
};

// Twenty kills in all, in two apps side by side with folders of their own, so that the row
// keeps within a minute despite the splash screen's wait before each fetch.
TEST(KillRestartTest, KilledAtRandomPointsOfTheFetchAndRestartedTwentyTimes) {
    constexpr int kRunsPerLane = 10;
    KillLane first("kill-a", 20240613);
    KillLane second("kill-b", 19700101);
    first.Prepare();
    second.Prepare();
    std::thread other([&] { second.KillRuns(kRunsPerLane); });
    first.KillRuns(kRunsPerLane);
    other.join();
    first.Check(kRunsPerLane);
    second.Check(kRunsPerLane);
}

// A stored file the app reads at start-up, corrupted, and what the menu then shows.
struct CorruptRow {
    const char* name;
    const char* file; // in the persistent folder
    std::string bytes;
    bool serve; // the server answers the menu's translation check
};

void PrintTo(const CorruptRow& row, std::ostream* os) {
    *os << row.name;
}

std::string Garbage() {
    std::string bytes = "\xff\xfe\x00,\"\"\n\r,,\"unclosed\n\x80\x81";
    bytes += std::string("\0\0\0", 3);
    for (int i = 0; i < 300; ++i) {
        bytes += static_cast<char>((i * 151 + 7) % 256);
    }
    return bytes;
}

class CorruptedFileTest : public AppProcessTest, public testing::WithParamInterface<CorruptRow> {};

TEST_P(CorruptedFileTest, TheAppStartsAndShowsItsTexts) {
    const CorruptRow& row = GetParam();
    WriteAll(base_ / "data" / "dmVyc2lvbg==.json", "marker");
    WriteAll(base_ / "data" / row.file, row.bytes);
    const std::string table =
        ReadAll(screenstest::SourceRoot() / "assets/resources/AppTranslate.csv");
    if (row.serve) {
        WriteAll(content_ / "translations" / "AppTranslate.csv", table);
        server_ = std::make_unique<reliability::ContentServer>(content_, std::vector<std::string>{},
                                                               reliability::Tls::None, 1);
        ASSERT_GT(server_->Port(), 0);
    }
    std::string script = R"(wait-until screen Menu 6
wait 0.1
expect-text Menu:ButtonContainer/StartButton Iniciar
)";
    if (row.serve) {
        script += "wait-until log \"table version 1 is in use\" 10\n";
    }
    const AppRun run = RunApp(script, 0.0, 30);
    EXPECT_EQ(run.status, 0) << Tail(run);
    if (row.serve) {
        EXPECT_EQ(ReadAll(base_ / "data" / "AppTranslate.csv"), table);
    }
    // Only the marker's presence counts: a corrupted one keeps the persistent folder.
    EXPECT_TRUE(fs::exists(base_ / "data" / row.file) || row.serve);
}

INSTANTIATE_TEST_SUITE_P(
    Corrupted, CorruptedFileTest,
    testing::Values(CorruptRow{"VersionMarker", "dmVyc2lvbg==.json", Garbage(), false},
                    CorruptRow{"TableVersion", "bG9jYWxpemF0aW9u.json", Garbage(), true},
                    CorruptRow{"StoredTable", "AppTranslate.csv", Garbage(), false}),
    [](const testing::TestParamInfo<CorruptRow>& corrupt) {
        return std::string(corrupt.param.name);
    });

} // namespace
