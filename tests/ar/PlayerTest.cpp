/*
 * Runs the video player scene on a headless engine with a real video file and checks it through
 * pointer input, frame steps and the state of its video surface. The fixture places the file in
 * the cache, starts the app, opens the player over "Menu" and waits for the scene "Video", in that
 * order. Time passes in steps of 1/60 s, so frame counts stand for durations: 60 frames are one
 * second. The damaged-file tests take the same path with broken bytes in the cache and look at the
 * message and the download queue.
 */
#include "ar/Player.h"

#include "ar/Fullscreen.h"
#include "ar/VideoManager.h"
#include "files/DownloadManager.h"
#include "localization/LocalizationManager.h"
#include "platform/ui/Text.h"
#include "tests/files/FileStoreFixture.h"
#include "tests/platform/media/VideoTestFiles.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using State = ui::VideoSurface::State;

// Milliseconds are cut off, not rounded: 999 stays at 00:00 and 187500 is 187 whole seconds,
// 03:07. Minutes do not roll over into hours, so 6000000 gives 100:00.
TEST(PlayerTime, ReadsMinutesAndSeconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00"}, {999, "00:00"}, {65000, "01:05"}, {187500, "03:07"}, {6000000, "100:00"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(Player::GetTime(ms), text) << ms;
    }
}

// The app on the test scenes, a 2 s video in the cache, and the player opened over "Menu".
class PlayerTest : public filestest::FileStoreFixture {
protected:
    // The video has to be in the cache before the player is opened. The ASSERTs here also guard
    // the tests: after a fatal failure in SetUp, GoogleTest skips the test body, so player_ is
    // never null there.
    void SetUp() override {
        const fs::path video =
            media::test::VideoFile("player-index", media::test::IndexFixture("mpeg4"));
        fs::create_directories(cache_ / "videos");
        // Copied under the name the player asks for, which leaves the source file untouched; an
        // existing copy is replaced instead of raising an error.
        fs::copy_file(video, cache_ / "videos" / "Presentation.mp4",
                      fs::copy_options::overwrite_existing);
        Start();
        Screens().SetInterface("Menu");
        Fullscreen::SetFullscreen("Presentation");
        // The scene change takes a varying number of frames, so this polls for up to 120 frames,
        // two simulated seconds, and stops as soon as the scene is there.
        for (int i = 0; i < 120 && engine_->ActiveScene().Name() != "Video"; ++i) {
            engine_->RunFrames(1, 1.0 / 60.0);
        }
        ASSERT_EQ(engine_->ActiveScene().Name(), "Video");
        engine_->RunFrames(2, 1.0 / 60.0);
        player_ = engine_->FindFirst<Player>();
        ASSERT_NE(player_, nullptr);
    }
    ui::VideoSurface& Media() { return *player_->sourceMedia; }
    // Also depends on the parents, unlike Own: a button with its flag set inside a hidden panel is
    // not shown.
    bool ShownAt(const char* path) { return Shown((std::string("Canvas/Player/") + path).c_str()); }
    // The object's own flag, whatever its parents show.
    bool Own(const char* path) {
        engine::SceneObject* o = engine_->ActiveScene().Find(std::string("Canvas/Player/") + path);
        return o != nullptr && o->ActiveSelf();
    }
    // Press and release fall in separate frames, so the app sees both. A tap therefore takes two
    // frames, which counts in the tests that measure time between taps.
    void TapAt(float x, float y) {
        device_.PointerDown(x, y);
        engine_->RunFrames(1, 1.0 / 60.0);
        device_.PointerUp(x, y);
        engine_->RunFrames(1, 1.0 / 60.0);
    }
    Player* player_ = nullptr;
};

TEST_F(PlayerTest, OpensPlayingWithTheSceneRecordedForTheWayBack) {
    EXPECT_EQ(Fullscreen::Filename,
              "file://" + VideoManager::GetBaseVideoPath() + "Presentation.mp4");
    EXPECT_EQ(Media().GetState(), State::Playing);
    EXPECT_TRUE(ShownAt("VideoRoot"));
    // The panel is still hidden just after opening, so ShownAt would be false for both buttons;
    // their own flags tell which one will appear with it.
    EXPECT_TRUE(Own("PanelPlayer/Pause")) << "set to show with the panel";
    EXPECT_FALSE(Own("PanelPlayer/Play"));
    // The slider counts in milliseconds: the two-second video gives 2000.
    EXPECT_FLOAT_EQ(player_->timeSlider->maxValue, 2000.0f);
    EXPECT_EQ(device_.GetOrientation(), device::Orientation::AutoRotation);
    EXPECT_TRUE(device_.KeepAwake());
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu", "scene:First", "Player"}));
}

TEST_F(PlayerTest, TheControlsLabelsComeFromTheTableInTheCurrentLanguage) {
    LocalizationManager& l10n = *AppManager::GetInstance()->GetLocalizationManager();
    l10n.LoadTable("key,pt_br,es_pe\nvideo.play,Reproduzir,Reproducir\nvideo.pause,Pausar,Pausa\n"
                   "video.stop,Parar,Detener\nvideo.restart,Recomeçar,Reiniciar\n");
    const std::pair<const char*, const char*> labels[] = {
        {"PanelPlayer/Play/Label", "video.play"},
        {"PanelPlayer/Pause/Label", "video.pause"},
        {"PanelPlayer/Stop/Label", "video.stop"},
        {"PanelRestart/Restart/Label", "video.restart"}};
    // Every control shown, as a touch and the video's end show them.
    for (const auto& [path, key] : labels) {
        engine::SceneObject* label =
            engine_->ActiveScene().Find(std::string("Canvas/Player/") + path);
        ASSERT_NE(label, nullptr) << path;
        // Switches on the label and each parent below Player. The path looked up above contains
        // Player, so the climb ends there.
        for (engine::SceneObject* o = label; o->Name() != "Player"; o = o->Parent()) {
            o->SetActive(true);
        }
    }
    engine_->RunFrames(1, 1.0 / 60.0);
    // The labels are read right after the change, with no frame in between, so they must update at
    // once. Portuguese comes last, which the final check relies on.
    for (AppLanguage language : {AppLanguage::es_pe, AppLanguage::pt_br}) {
        l10n.ChangeLanguage(language);
        for (const auto& [path, key] : labels) {
            engine::SceneObject* label =
                engine_->ActiveScene().Find(std::string("Canvas/Player/") + path);
            EXPECT_EQ(label->GetComponent<ui::Text>()->GetText(), l10n.GetValue(key))
                << path << " in " << AppLanguageName(language);
        }
    }
    // A literal from the table. The loop compares labels with GetValue, which alone would not show
    // that the table's text was loaded.
    EXPECT_EQ(l10n.GetValue("video.stop"), "Parar");
}

TEST_F(PlayerTest, ControlsShowOnTouchAndHideFiveSecondsAfter) {
    EXPECT_FALSE(ShownAt("PanelPlayer"));
    device_.PointerDown(270, 480);
    engine_->RunFrames(30, 1.0 / 60.0); // held half a second
    device_.PointerUp(270, 480);
    engine_->RunFrames(1, 1.0 / 60.0);
    EXPECT_TRUE(ShownAt("PanelPlayer"));
    // 290 frames, about 4.83 s. Counted from the press, half a second earlier, more than 5 s have
    // passed by now, so a panel still visible shows that the time runs from the release.
    engine_->RunFrames(4 * 60 + 50, 1.0 / 60.0);
    EXPECT_TRUE(ShownAt("PanelPlayer")) << "still there just under 5 s after the last touch";
    // Brings the total since the release to about 5.1 s, just past the limit.
    engine_->RunFrames(15, 1.0 / 60.0);
    EXPECT_FALSE(ShownAt("PanelPlayer"));
}

TEST_F(PlayerTest, StopPausesAtZeroAndTheEndShowsTheRestartPanel) {
    // Half a second of playback first, so that the position of 0 after Stop is a real change.
    engine_->RunFrames(30, 1.0 / 60.0);
    player_->CallbackPlayer(Player::MediaState::Stop);
    EXPECT_EQ(Media().GetState(), State::Paused);
    EXPECT_EQ(Media().PositionMs(), 0);
    EXPECT_TRUE(Own("PanelPlayer/Play"));
    EXPECT_FALSE(Own("PanelPlayer/Pause"));
    EXPECT_FALSE(player_->WasPlaying());
    player_->CallbackPlayer(Player::MediaState::Play);
    EXPECT_EQ(Media().GetState(), State::Playing);
    // 150 frames are 2.5 s, enough to run past the end of the two-second video from the start.
    engine_->RunFrames(150, 1.0 / 60.0);
    EXPECT_EQ(Media().GetState(), State::Ended);
    EXPECT_TRUE(ShownAt("PanelRestart"));
    player_->CallbackPlayer(Player::MediaState::Play);
    EXPECT_FALSE(ShownAt("PanelRestart")) << "any playback button hides it";
    EXPECT_EQ(Media().GetState(), State::Playing);
}

TEST_F(PlayerTest, DraggingTheSliderPausesSeeksAndResumes) {
    engine_->RunFrames(6, 1.0 / 60.0);
    // Show the panel, then drag along the slider (it spans x 30..510 at y 960-... of the panel).
    device_.PointerDown(270, 480);
    engine_->RunFrames(1, 1.0 / 60.0);
    device_.PointerUp(270, 480);
    engine_->RunFrames(1, 1.0 / 60.0);
    ASSERT_TRUE(ShownAt("PanelPlayer"));
    // The middle of the slider, taken from the layout: with x from 30 to 510 it is 270, about 1000
    // ms.
    const ui::Vec2 start =
        player_->timeSlider->Object().GetComponent<ui::RectTransform>()->ScreenCenter();
    device_.PointerDown(start.x, start.y);
    engine_->RunFrames(1, 1.0 / 60.0);
    EXPECT_EQ(Media().GetState(), State::Paused) << "the first frame of the press pauses";
    // 120 to the right is x 390, three quarters of the way along (360 of 480), so about 1500 ms
    // and clearly beyond the 1000 checked below.
    device_.PointerMove(start.x + 120, start.y);
    engine_->RunFrames(2, 1.0 / 60.0);
    // Compared with the slider within 40 ms, because a seek may land on a picture slightly off the
    // requested time.
    EXPECT_NEAR(static_cast<double>(Media().PositionMs()), player_->timeSlider->Value(), 40.0)
        << "later frames seek to the slider";
    EXPECT_GT(Media().PositionMs(), 1000);
    device_.PointerUp(start.x + 120, start.y);
    engine_->RunFrames(2, 1.0 / 60.0);
    EXPECT_EQ(Media().GetState(), State::Playing) << "released: playback resumes";
}

TEST_F(PlayerTest, ADoubleTapGoesBackASlowOneDoesNot) {
    // Above the restart panel, which shows once the two-second video has ended.
    TapAt(120, 760);
    engine_->RunFrames(40, 1.0 / 60.0); // about 0.7 s between the taps
    TapAt(120, 760);
    engine_->RunFrames(5, 1.0 / 60.0);
    EXPECT_EQ(engine_->ActiveScene().Name(), "Video");

    // A full second of rest, so the last slow tap cannot pair up with the first tap of the quick
    // pair.
    engine_->RunFrames(60, 1.0 / 60.0);
    TapAt(120, 760);
    // With the two frames of the tap itself, the presses are 18 frames apart, 0.3 s; in the slow
    // pair they were 42 frames apart, 0.7 s.
    engine_->RunFrames(16, 1.0 / 60.0); // about 0.3 s
    TapAt(120, 760);
    for (int i = 0; i < 10 && engine_->ActiveScene().Name() != "First"; ++i) {
        engine_->RunFrames(1, 1.0 / 60.0);
    }
    EXPECT_EQ(engine_->ActiveScene().Name(), "First");
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
}

TEST_F(PlayerTest, TheCloseButtonGoesBackInPortrait) {
    // Read from the layout, so the test still hits the button if it moves.
    const ui::Vec2 close =
        player_->closeButton->Object().GetComponent<ui::RectTransform>()->ScreenCenter();
    TapAt(close.x, close.y);
    engine_->RunFrames(2, 1.0 / 60.0);
    EXPECT_EQ(engine_->ActiveScene().Name(), "First");
    // The player had switched to automatic rotation, so leaving it must set portrait again.
    EXPECT_EQ(device_.GetOrientation(), device::Orientation::Portrait);
}

// A cached video that does not open: the visitor is told, and the copy is fetched again.
struct DamagedRow {
    const char* name;
    double keep; // the share of the real file's bytes kept; 0: bytes that are no video at all
};

// GoogleTest finds this by argument type and uses it in its messages; without it a row would be
// printed as raw bytes.
void PrintTo(const DamagedRow& row, std::ostream* os) {
    *os << row.name;
}

// Builds on the base fixture, not on PlayerTest, whose SetUp would put the intact video in the
// cache and open it.
class DamagedVideoTest : public filestest::FileStoreFixture,
                         public testing::WithParamInterface<DamagedRow> {};

TEST_P(DamagedVideoTest, TheVisitorIsToldAndTheCopyIsFetchedAgain) {
    const fs::path video =
        media::test::VideoFile("player-index", media::test::IndexFixture("mpeg4"));
    std::ifstream in(video, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double keep = GetParam().keep;
    // A keep of 0.4 leaves the first 4000 bytes of a 10000-byte file; 0 replaces the content with
    // 4096 letters x.
    bytes = keep > 0.0 ? bytes.substr(0, static_cast<std::size_t>(keep * bytes.size()))
                       : std::string(4096, 'x');
    fs::create_directories(cache_ / "videos");
    // The temporary stream closes with this statement, so the damaged file is complete before the
    // app starts.
    std::ofstream(cache_ / "videos" / "Presentation.mp4", std::ios::binary) << bytes;
    Start();
    Screens().SetInterface("Menu");
    Fullscreen::SetFullscreen("Presentation");
    for (int i = 0; i < 120 && engine_->ActiveScene().Name() != "Video"; ++i) {
        engine_->RunFrames(1, 1.0 / 60.0);
    }
    ASSERT_EQ(engine_->ActiveScene().Name(), "Video");
    engine::SceneObject* message = engine_->ActiveScene().Find("Canvas/Player/Message");
    ASSERT_NE(message, nullptr);
    // Waits up to five simulated seconds for the message. Running out of frames is not an error
    // here; the check on the message below reports it.
    for (int i = 0; i < 300 && !message->ActiveSelf(); ++i) {
        engine_->RunFrames(1, 1.0 / 60.0);
    }
    Player* player = engine_->FindFirst<Player>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->sourceMedia->GetState(), State::Error);
    EXPECT_TRUE(message->ActiveSelf()) << "the screen says the video cannot be played";
    EXPECT_FALSE(fs::exists(cache_ / "videos" / "Presentation.mp4")) << "the damaged copy goes";
    DownloadManager& queue = *AppManager::GetInstance()->GetDownloadManager();
    // The new download may still be waiting or may already have begun, depending on timing. A
    // waiting one is in pendingDownloads, a started one is found by its DownloadBehaviour name,
    // and either is accepted.
    const bool queued =
        std::any_of(queue.pendingDownloads.begin(), queue.pendingDownloads.end(),
                    [](const DownloadHandler& h) { return h.downloadName == "Presentation.mp4"; });
    DownloadBehaviour* running = nullptr;
    EXPECT_TRUE(queued || queue.Exists("DownloadBehaviour:Presentation.mp4", running))
        << "and is fetched again";
}

const DamagedRow kDamagedRows[] = {{"CutShort", 0.4}, {"NoVideoAtAll", 0.0}};

INSTANTIATE_TEST_SUITE_P(Rows, DamagedVideoTest, testing::ValuesIn(kDamagedRows),
                         [](const testing::TestParamInfo<DamagedRow>& row) {
                             // Becomes the last part of the test's name, so row names must be
                             // unique and contain just letters, digits and underscores.
                             return std::string(row.param.name);
                         });

} // namespace
