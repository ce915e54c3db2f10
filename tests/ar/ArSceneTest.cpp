/*
 * Runs the AR scene frame by frame on a synthetic camera and checks what is drawn, loaded, played
 * and told on the top bar. A test first sets its options and targets, then calls Open with the
 * camera's segments; most then call RunUntilTracking and step on with Frame. Changes to the files
 * on disk come after Open but before the frames that read them. The results are read from scene
 * objects, the AR session, the console and the camera's own record of where its plates are.
 */
#include "ar/CopyCameraSettings.h"
#include "ar/PinchZoom.h"
#include "ar/TargetConfig.h"
#include "localization/LocalizationManager.h"
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/MeshFilter.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/SceneCamera.h"
#include "platform/tracking/CameraBackground.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRenderer.h"
#include "tests/ar/ArSceneFixture.h"
#include "tests/support/ContentServerProcess.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <ostream>

namespace {

using namespace artest;
using State = ui::VideoSurface::State;

// Where the four corners of a target's video plane land in the camera picture, top-left first.
std::array<cv::Point2f, 4> PlaneCorners(engine::SceneObject& plane,
                                        const tracking::ArFrame& frame) {
    // Takes a point from the plane's own space to the world, then into the camera's space. The
    // order matters: the matrix on the right is applied first.
    const engine::Matrix4 toView =
        frame.cameraWorld.InverseAffine() * plane.GetComponent<engine::Transform>()->WorldMatrix();
    const auto mesh = engine::Mesh::Builtin("Quad");
    std::array<cv::Point2f, 4> out;
    const int order[4] = {3, 2, 1,
                          0}; // the picture's top-left, top-right, bottom-right, bottom-left
    for (int i = 0; i < 4; ++i) {
        const engine::Vector3 p = toView.TransformPoint(mesh->vertices[order[i]].position);
        // Pinhole projection: a point on the optical axis (x = y = 0) lands on (cx, cy), and one
        // twice as far away lands half as far from it. No sign is flipped, so y grows downwards as
        // in the picture. The point must lie in front of the camera, since z divides.
        out[i] = {static_cast<float>(frame.intrinsics.fx * p.x / p.z + frame.intrinsics.cx),
                  static_cast<float>(frame.intrinsics.fy * p.y / p.z + frame.intrinsics.cy)};
    }
    return out;
}

class ArScene : public ArSceneFixture {};

TEST_F(ArScene, OnlyThePlatesFoundInAFrameEndItDrawnAndEachStandsOnItsPlate) {
    // The segments add up to 20 + 90 + 60 + 30 = 200, the number of steps in the loop below, so
    // the path has reached its last, empty segment when the loop ends. The indices 0 and 1 pick
    // targets from the list; the third target never appears.
    Open(ThreeTargets(), {Segment(20), Segment(90, {{0, Frontal(0.5, 0.5, 0.3), {}}}),
                          Segment(60, {{1, Frontal(0.5, 0.5, 0.3), {}}}), Segment(30)});
    RunUntilTracking();
    int frames = 0;
    int seenFirst = 0;
    int seenSecond = 0;
    double worst = 0.0;
    for (; frames < 200; ++frames) {
        Frame();
        for (const TestTarget& t : targets_) {
            // Every target is hidden and shown again within the frame: drawn exactly when found.
            ASSERT_EQ(Drawn(t.object), FoundInLastFrame(t.name))
                << t.object << " at frame " << frames;
        }
        if (Drawn("ImageTarget001")) {
            ++seenFirst;
            // The camera's truth gives the real corners of the plates it shows. The first five
            // drawn frames are not measured; after them the largest distance of any corner, in
            // pixels of the camera picture, is kept.
            for (const auto& truth : Camera()->Truth()) {
                if (truth.name == "Aves_plate001" && seenFirst > 5) {
                    const auto corners =
                        PlaneCorners(*Find("Targets/ImageTarget001/VideoPlane"), LastFrame());
                    for (int i = 0; i < 4; ++i) {
                        worst = std::max(worst, cv::norm(corners[i] - truth.corners[i]));
                    }
                }
            }
        }
        seenSecond += Drawn("ImageTarget01") ? 1 : 0;
        EXPECT_FALSE(Drawn("ImageTarget1")) << "velmar1 was never in view, frame " << frames;
    }
    // The limits lie below the 90 and 60 of the two segments, which leaves room for the time a
    // plate needs to be recognised.
    EXPECT_GT(seenFirst, 60);
    EXPECT_GT(seenSecond, 40);
    EXPECT_LT(worst, 4.0) << "the plane does not stand on its plate";
    // The path ends on the empty table: nothing stays drawn.
    for (const TestTarget& t : targets_) {
        EXPECT_FALSE(Drawn(t.object)) << t.object;
    }
}

// Where the packaged data comes from before the tracker reads it.
enum class DataSource {
    Copied,  // copied out of the app, as on the phone
    Fetched, // fetched from the site's address, as in the browser
};

class ArSceneDataSource : public ArSceneFixture, public testing::WithParamInterface<DataSource> {};

TEST_P(ArSceneDataSource, TheLoadingPanelWaitsForTheDataAndForEveryTargetToBeCounted) {
    std::vector<TestTarget> targets = ThreeTargets();
    targets[0].storage = 0; // packaged, brought into the data folder by frame tasks
    targets[1].storage = 0;
    // This target has nothing to load but must still be counted, or the panel would wait for it
    // without end.
    targets[2].withData = false;
    // Declared outside the branch so that the server process lives until the end of the test,
    // through all the loading frames.
    std::unique_ptr<apptest::ContentServerProcess> server;
    if (GetParam() == DataSource::Fetched) {
        // The test's folder as the site: its packaged/ lies beside the page.
        fs::create_directories(root_ / "content");
        // The address holds the server's port, so the server must be running before the packaged
        // assets are pointed at it, and both must be done before Open.
        server = std::make_unique<apptest::ContentServerProcess>(
            MUSEUM_CONTENT_SERVER, root_ / "content", 1,
            std::vector<std::string>{"--site", root_.string()});
        ASSERT_GT(server->Port(), 0);
        ContentManager::ConfigurePackagedAssets(server->Base() + "/app/packaged");
    }
    Open(targets, {Segment(200)}, /*extract=*/GetParam() == DataSource::Copied);
    Frame();
    EXPECT_TRUE(Find("Canvas/ARView/LoadingPanel")->ActiveSelf());
    EXPECT_FALSE(ar_->trackersExtracted) << "the copies arrive on later frames";
    EXPECT_EQ(device_.KeepAwake(), true);
    EXPECT_EQ(device_.TargetFrameRate(), 60);
    EXPECT_FALSE(device_.VSync());
    int frames = 0;
    // The limit is in real time, not in frames: copying and fetching take as long as they take,
    // however fast the frames run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Find("Canvas/ARView/LoadingPanel")->ActiveSelf() &&
           std::chrono::steady_clock::now() < until) {
        // The camera must not start while the panel is up, since its tracker would not have all
        // its targets yet.
        ASSERT_FALSE(ar_->_cameraStarted);
        Frame();
        ++frames;
    }
    ASSERT_FALSE(Find("Canvas/ARView/LoadingPanel")->ActiveSelf()) << "still loading after 30 s";
    // More than one frame shows that the loading was spread over frames and did not hold up a
    // single one.
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(ar_->trackersExtracted);
    EXPECT_TRUE(ar_->Session().IsTrackerDataLoadCompleted());
    // All three targets are counted as handled, though only two of them bring data to the tracker.
    EXPECT_EQ(ar_->TrackersExtractCount(), 3);
    EXPECT_EQ(ar_->Session().Tracker().TargetCount(), 2) << "the target without data adds none";
    EXPECT_TRUE(ar_->Session().LoadErrors().empty());
    // The two packaged targets must have been kept in the data folder. Equal sizes show that
    // neither file was cut short on the way.
    for (const char* name : {"Aves_plate001", "flor01"}) {
        const fs::path kept = root_ / "data/targets" / (std::string(name) + ".mtd");
        EXPECT_TRUE(fs::exists(kept)) << name;
        EXPECT_EQ(fs::file_size(kept),
                  fs::file_size(root_ / "packaged/targets" / (std::string(name) + ".mtd")))
            << name;
    }
    // The camera starts on the data brought in, with no load error.
    RunUntilTracking();
}

// GoogleTest accepts only letters, digits and underscores in these names.
std::string SourceName(const testing::TestParamInfo<DataSource>& source) {
    return source.param == DataSource::Copied ? "Copied" : "Fetched";
}

INSTANTIATE_TEST_SUITE_P(Sources, ArSceneDataSource,
                         testing::Values(DataSource::Copied, DataSource::Fetched), SourceName);

TEST_F(ArScene, TheTopBarHidesOnTheFirstFullFrameAndFiveSecondsAfterShowTopBar) {
    // Five seconds of frames: a small picture keeps them quick.
    cameraWidth = 320;
    cameraHeight = 240;
    Open(ThreeTargets(), {Segment(1000)});
    engine::SceneObject* bar = Find("Canvas/ARView/TopBar");
    ASSERT_TRUE(bar->ActiveSelf());
    RunUntilTracking();
    // The bar was visible until now, so the first tracked frames are what hid it.
    EXPECT_FALSE(bar->ActiveSelf());
    ar_->ShowTopBar();
    EXPECT_TRUE(bar->ActiveSelf());
    // Five seconds at 60 frames a second are 300 frames. After 299 the time is about 4.98 s and
    // the bar must still be there; the two frames that follow pass 5 s even if the summed frame
    // times round down.
    for (int i = 0; i < 299; ++i) {
        Frame();
    }
    EXPECT_TRUE(bar->ActiveSelf()) << "hid before 5 s";
    Frame();
    Frame();
    EXPECT_FALSE(bar->ActiveSelf());
}

TEST_F(ArScene, ACameraThatCannotOpenIsToldOnTheTopBar) {
    cameraSource = "file:" + (root_ / "no-such-camera.mp4").string();
    // The bar starts hidden, so finding it active later proves that the failure itself brought it
    // up.
    Open(ThreeTargets(), {Segment(10)}, false, /*topBarShown=*/false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // RunUntilTracking is of no use here, as this camera never gives a picture. _cameraStarted
    // turns true even so: it tells that the start was tried, not that it worked.
    while (!ar_->_cameraStarted && std::chrono::steady_clock::now() < until) {
        Frame();
    }
    ASSERT_TRUE(ar_->_cameraStarted);
    Frame();
    engine::SceneObject* bar = Find("Canvas/ARView/TopBar");
    EXPECT_TRUE(bar->ActiveSelf());
    // 400 frames are more than six seconds, longer than the five after which the bar hides in the
    // test above.
    for (int i = 0; i < 400; ++i) {
        Frame();
    }
    EXPECT_TRUE(bar->ActiveSelf()) << "the message stays";
    auto* manager = engine_->FindFirst<LocalizationManager>();
    ASSERT_NE(manager, nullptr);
    const std::string shown =
        Find("Canvas/ARView/TopBar/Label")->GetComponent<ui::Text>()->GetText();
    EXPECT_EQ(shown, manager->GetValue("ar.no_camera"));
    // If both keys gave the same text, the check before this one would pass even with the ordinary
    // hint on the bar.
    EXPECT_NE(shown, manager->GetValue("ar.hint"));
}

struct DataFault {
    // Free text for the failure messages; the names of the tests come from FaultName.
    const char* name;
    bool extract;   // copied out of the app first, as on the phone
    bool truncated; // else the file is missing
};

void PrintTo(const DataFault& c, std::ostream* out) {
    *out << c.name;
}

class ArSceneDataFault : public ArSceneFixture, public testing::WithParamInterface<DataFault> {};

// A plate's tracker data that cannot be read is told on the top bar, which keeps the message;
// the other plates load.
TEST_P(ArSceneDataFault, IsToldOnTheTopBar) {
    const DataFault& c = GetParam();
    std::vector<TestTarget> targets = ThreeTargets();
    targets[0].storage = 0;
    Open(targets, {Segment(600)}, c.extract, /*topBarShown=*/false);
    // Open has written the data files by now and no frame has read them yet. The damage has to
    // fall between the two: earlier there is no file to harm, later the good data is already
    // loaded.
    const fs::path file = DataPath(targets[0]);
    if (c.truncated) {
        fs::resize_file(file, fs::file_size(file) / 2);
    } else {
        fs::remove(file);
    }
    RunUntilTracking();
    // Without a message the bar would hide on the first of these frames.
    for (int i = 0; i < 30; ++i) {
        Frame();
    }
    engine::SceneObject* bar = Find("Canvas/ARView/TopBar");
    EXPECT_TRUE(bar->ActiveSelf()) << c.name << ": the message stays";
    auto* manager = engine_->FindFirst<LocalizationManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Find("Canvas/ARView/TopBar/Label")->GetComponent<ui::Text>()->GetText(),
              manager->GetValue("ar.no_data"))
        << c.name;
    EXPECT_EQ(ar_->Session().Tracker().TargetCount(), 2) << c.name << ": the others load";
}

std::string FaultName(const testing::TestParamInfo<DataFault>& info) {
    // In the order of the values given to INSTANTIATE_TEST_SUITE_P below, since the index picks
    // the name. A new fault needs its entry at the same place in both lists. The cases' own names
    // cannot serve, as one has spaces and a comma.
    const char* names[] = {"Missing", "MissingCopiedOut", "Truncated"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Faults, ArSceneDataFault,
                         testing::Values(DataFault{"missing", false, false},
                                         DataFault{"missing, copied out first", true, false},
                                         DataFault{"truncated", false, true}),
                         FaultName);

TEST_F(ArScene, APinchZoomsByItsSpreadWithinTheCamerasRange) {
    Open(ThreeTargets(), {Segment(1000)});
    RunUntilTracking();
    auto* pinch = engine_->FindFirst<PinchZoom>();
    ASSERT_NE(pinch, nullptr);
    const int max = ar_->Session().MaxZoomValue();
    // The first pinch reaches 5; with a smaller maximum it would be cut off and the step per pixel
    // could not be checked.
    ASSERT_GT(max, 5);
    // The fingers start 100 px apart.
    device_.PointerDown(200, 500, device::PointerButton::Primary, 0);
    device_.PointerDown(300, 500, device::PointerButton::Primary, 1);
    Frame();
    EXPECT_FLOAT_EQ(pinch->CurrentCameraZoom, 0.0f) << "touches that just began have not moved";
    // The fingers are now 200 px apart. The spread grew by 100 px and the zoom by 5, so a pixel is
    // worth 0.05; the camera shows zoom 5 as a factor of 1.5.
    device_.PointerMove(150, 500, 0);
    device_.PointerMove(350, 500, 1);
    Frame();
    EXPECT_NEAR(pinch->CurrentCameraZoom, 5.0f, 1e-4);
    EXPECT_EQ(ar_->Session().ZoomValue(), 5);
    EXPECT_NEAR(ar_->Session().GetCamera()->Zoom(), 1.5, 1e-9);
    device_.PointerMove(240, 500, 0); // pinch in by 180 px: -9, stops at 0
    device_.PointerMove(260, 500, 1);
    Frame();
    EXPECT_FLOAT_EQ(pinch->CurrentCameraZoom, 0.0f);
    device_.PointerMove(0, 500, 0); // spread by 500 px: +25... and again, stops at the maximum
    device_.PointerMove(520, 500, 1);
    Frame();
    // From 520 px to 4500 px apart: 3980 * 0.05 = 199 more, so the zoom is held at the maximum.
    device_.PointerMove(-2000, 500, 0);
    device_.PointerMove(2500, 500, 1);
    Frame();
    EXPECT_FLOAT_EQ(pinch->CurrentCameraZoom, static_cast<float>(max));
    // One finger lifted: nothing changes.
    device_.PointerUp(2500, 500, device::PointerButton::Primary, 1);
    // This frame takes in the lifted finger; the move after it is made by one finger alone and
    // must not count as a change of spread.
    Frame();
    device_.PointerMove(0, 500, 0);
    Frame();
    EXPECT_FLOAT_EQ(pinch->CurrentCameraZoom, static_cast<float>(max));
}

TEST(TargetVideoName, ReplacesImageTargetWithTheStem) {
    // Every 'ImageTarget' in the object's name gives way to the stem, so the doubled name with
    // stem 'x' becomes 'xx'. A name without it, like 'Plate', is returned as it is and the stem is
    // not used.
    const struct {
        const char* object;
        const char* stem;
        const char* video;
    } cases[] = {{"ImageTarget001", "Aves_plate", "Aves_plate001"},
                 {"ImageTarget21", "flor", "flor21"},
                 {"ImageTarget2", "tessek", "tessek2"},
                 {"Plate", "flor", "Plate"},
                 {"ImageTargetImageTarget", "x", "xx"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TargetConfig::VideoName(c.object, c.stem), c.video) << c.object;
    }
}

TEST_F(ArScene, APlateHeldInViewPlaysItsVideoOnceAndAFoundAgainPlateStartsOver) {
    // The plate is held for 150, gone for 30 and back for 200. The three loops below follow these
    // segments in turn, so their limits have to change along with them.
    Open(ThreeTargets(),
         {Segment(150, {{0, Frontal(), {}}}), Segment(30), Segment(200, {{0, Frontal(), {}}})});
    auto* config = Find("Targets/ImageTarget001")->GetComponent<TargetConfig>();
    EXPECT_EQ(config->Address(),
              "file://" + (root_ / "cache").string() + "/videos/Aves_plate001.mp4");
    RunUntilTracking();
    ui::VideoSurface& media = *config->mediaPlayer.Get();
    // Below every real position, so the first one read is not taken for a restart.
    std::int64_t last = -1;
    int playingFrames = 0;
    int restarts = 0;
    // Held in view: loaded once, and the position only moves on.
    for (int i = 0; i < 140; ++i) {
        Frame();
        if (media.GetState() == State::Playing) {
            ++playingFrames;
            // While the plate is held the position may stand still or grow; a smaller one means
            // that the video was loaded again or began anew.
            restarts += media.PositionMs() < last ? 1 : 0;
            last = media.PositionMs();
        } else {
            // Other states are allowed only before the first playing frame, while the video is
            // still loading.
            EXPECT_TRUE(playingFrames == 0) << "left playing while held, frame " << i;
        }
    }
    EXPECT_GT(playingFrames, 60);
    EXPECT_EQ(restarts, 0);
    EXPECT_GT(last, 1000);
    // Lost while playing: stopped and unloaded.
    for (int i = 0; i < 40 && Drawn("ImageTarget001"); ++i) {
        Frame();
    }
    ASSERT_FALSE(Drawn("ImageTarget001"));
    // The video is checked one frame after the plate was lost, to give the player time to unload.
    Frame();
    EXPECT_EQ(media.GetState(), State::NotReady);
    // Found again: from the beginning.
    for (int i = 0; i < 120 && media.GetState() != State::Playing; ++i) {
        Frame();
    }
    ASSERT_EQ(media.GetState(), State::Playing);
    // The loop stopped on the first playing frame, so the position is still near zero. A video
    // that had gone on from where it was lost would be past 1000 ms.
    EXPECT_LT(media.PositionMs(), 300);
}

TEST_F(ArScene, ACachedVideoThatDoesNotOpenIsRemovedAndFetchedAgain) {
    Open(ThreeTargets(), {Segment(200, {{0, Frontal(), {}}})});
    const fs::path cached = root_ / "cache" / "videos" / "Aves_plate001.mp4";
    // Half a video, as a reply cut short without a Content-Length leaves it.
    const auto size = fs::file_size(cached);
    // Cut before any frame runs, so the player's first attempt to open the video already meets the
    // damaged copy.
    fs::resize_file(cached, size / 2);
    // Must exist before the frames that write the message, or the count would miss it.
    engine::ConsoleCapture console;
    RunUntilTracking();
    auto* config = Find("Targets/ImageTarget001")->GetComponent<TargetConfig>();
    ui::VideoSurface& media = *config->mediaPlayer.Get();
    for (int i = 0; i < 120 && fs::exists(cached); ++i) {
        Frame();
    }
    EXPECT_EQ(media.GetState(), State::Error);
    EXPECT_FALSE(fs::exists(cached)) << "the damaged copy goes";
    EXPECT_EQ(console.Count("Aves_plate001.mp4 does not open; fetching it again"), 1u);
    // The plate stays in view for these frames, so a target that kept trying would write its
    // message again.
    for (int i = 0; i < 60; ++i) {
        Frame();
    }
    EXPECT_EQ(console.Count("Aves_plate001.mp4 does not open"), 1u) << "once per target";
}

TEST_F(ArScene, ThePlatesVideoIsDrawnOverTheCameraPictureOnThePlate) {
    Open(ThreeTargets(), {Segment(400, {{0, Frontal(0.5, 0.5, 0.25), {}}})});
    RunUntilTracking();
    auto* config = Find("Targets/ImageTarget001")->GetComponent<TargetConfig>();
    for (int i = 0; i < 200 && config->mediaPlayer->GetState() != State::Playing; ++i) {
        Frame();
    }
    ASSERT_EQ(config->mediaPlayer->GetState(), State::Playing);
    Frame();
    Frame();
    ui::UiRenderer renderer(*engine_);
    renderer.Render();
    const media::Image& shot = renderer.Framebuffer();
    const auto corners = PlaneCorners(*Find("Targets/ImageTarget001/VideoPlane"), LastFrame());
    // The mean of the four corners, each weighing a quarter. The plate is seen frontally, so this
    // is also its centre in the picture.
    cv::Point2f centre(0, 0);
    for (const auto& c : corners) {
        centre += c * 0.25f;
    }
    // The picture must cover the whole screen, so it grows by the larger of 540/640 and 960/480,
    // which is 2. It becomes 1280 x 960 and loses 370 px on each side: the picture's middle (320,
    // 240) lands on (2 * 320 - 370, 2 * 240) = (270, 480).
    const auto mapping = tracking::CameraBackground::Fill(640, 480, ui::Rect{0, 0, 540, 960});
    const cv::Point2f onScreen = mapping.Apply(centre);
    const std::uint8_t* p = shot.Pixel(static_cast<int>(onScreen.x), static_cast<int>(onScreen.y));
    // Magenta is high red and blue with little green. The limits are loose because video coding
    // and scaling shift the colours a little.
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[1], 60);
    EXPECT_GT(p[2], 200) << "the plate's video (magenta) is not at the plate's centre";
    // The background says what it drew where: the plane's picture, its corners at the plate's.
    const auto* background = engine_->FindFirst<tracking::CameraBackground>();
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->Drawn().size(), 1u);
    const auto& drawn = background->Drawn()[0];
    EXPECT_EQ(drawn.object, "Targets/ImageTarget001/VideoPlane");
    const std::shared_ptr<const media::Image> picture =
        Find("Targets/ImageTarget001/VideoPlane")->GetComponent<engine::MeshRenderer>()->picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(drawn.width, picture->width);
    EXPECT_EQ(drawn.height, picture->height);
    cv::Point2f drawnCentre(0, 0);
    for (const cv::Point2f& at : drawn.screen) {
        // The drawn corners may come in any order, so each is measured against its nearest plate
        // corner. Four points on one and the same corner would pass that, which is why their mean
        // is compared with the centre as well.
        drawnCentre += at * 0.25f;
        double nearest = 1e9;
        for (const cv::Point2f& corner : corners) {
            nearest = std::min(nearest, cv::norm(at - mapping.Apply(corner)));
        }
        EXPECT_LT(nearest, 1.0) << "a drawn corner away from the plate's corners";
    }
    EXPECT_NEAR(cv::norm(drawnCentre - onScreen), 0.0, 1.0);
    // Off the plate the camera picture shows: the synthetic table is not magenta.
    const std::uint8_t* q = shot.Pixel(10, 950);
    // Without this check a screen filled with magenta would pass the one at the plate's centre.
    EXPECT_FALSE(q[0] > 200 && q[1] < 60 && q[2] > 200);
    // Only the part of the camera picture on the screen is scaled; below the plate, left of the
    // scene's buttons, it has the pixels of the whole picture scaled to fill the screen and
    // centred.
    const cv::Mat& camera = LastFrame().image;
    cv::Mat whole;
    // The same doubling as in the mapping above, done here on the whole picture with the same
    // linear filter, so the pixels can be compared for equality.
    cv::resize(camera, whole, cv::Size(1280, 960), 0.0, 0.0, cv::INTER_LINEAR);
    // 370 columns are cut off on the left, so screen column x shows column x + 370 of the scaled
    // picture.
    const int left = (1280 - 540) / 2;
    int same = 0;
    int compared = 0;
    // Every third pixel in both directions keeps this quick: 54 rows of 120 columns, 6480
    // comparisons.
    for (int y = 800; y < 960; y += 3) {
        for (int x = 0; x < 360; x += 3) {
            const std::uint8_t* on = shot.Pixel(x, y);
            const cv::Vec3b expected = whole.at<cv::Vec3b>(y, x + left);
            // The channels are compared crosswise: the OpenCV picture stores blue, green, red and
            // the framebuffer red, green, blue.
            same += on[0] == expected[2] && on[1] == expected[1] && on[2] == expected[0];
            ++compared;
        }
    }
    EXPECT_EQ(same, compared) << "the camera picture is not where the whole picture scaled has it";
}

TEST_F(ArScene, TheEngineVideoPlayerTakesTheVideosProportionsAndTheReversedQuad) {
    std::vector<TestTarget> targets = ThreeTargets();
    // Makes this target play through ui::EngineVideoPlayer and not through the surface the other
    // tests use.
    targets[0].textureVideo = false;
    Open(targets, {Segment(300, {{0, Frontal(), {}}})});
    // Written before the first frame runs, so the player opens this wide video and no other.
    WriteVideoOrFail("Aves_plate001", 1920, 1080, 10);
    engine::SceneObject* plane = Find("Targets/ImageTarget001/VideoPlane");
    auto* player = plane->GetComponent<ui::EngineVideoPlayer>();
    // With a scale of 1 on every axis, the height set later is the video's proportion itself.
    plane->GetComponent<engine::Transform>()->localScale = {1, 1, 1};
    RunUntilTracking();
    auto* filter = plane->GetComponent<engine::MeshFilter>();
    // The change of mesh is the sign that the player knows its video; size and scale are read only
    // after it.
    for (int i = 0; i < 200 && filter->mesh != "QuadReversed"; ++i) {
        Frame();
    }
    ASSERT_EQ(player->Width(), 1920);
    const engine::Vector3 scale = plane->GetComponent<engine::Transform>()->localScale;
    EXPECT_FLOAT_EQ(scale.x, 1.0f);
    // 1080 / 1920 = 0.5625. The width keeps its 1 and only the height follows the video.
    EXPECT_FLOAT_EQ(scale.y, 0.5625f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);
    EXPECT_EQ(filter->mesh, "QuadReversed");
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(ArScene, PauseStopsTheTrackerAndCameraAndClosingTearsThemDown) {
    Open(ThreeTargets(), {Segment(1000)});
    RunUntilTracking();
    ar_->SetExtendedMode();
    device_.MoveToBackground();
    // The checks come after a frame in both directions, to let the scene react to the change of
    // state.
    Frame();
    EXPECT_FALSE(ar_->Session().TrackerStarted());
    EXPECT_FALSE(ar_->Session().CameraRunning());
    device_.Resume();
    Frame();
    EXPECT_TRUE(ar_->Session().TrackerStarted());
    EXPECT_TRUE(ar_->Session().CameraRunning());
    // Capturing starts only after the resume, so a camera stop written during the pause cannot
    // satisfy the check below.
    engine::ConsoleCapture console;
    // From here on ar_ must not be used: the component goes with its object, and the last check
    // asks the engine for it instead.
    engine_->Destroy(ar_->Object());
    Frame();
    EXPECT_TRUE(console.Contains("StopCamera: true"));
    EXPECT_EQ(engine_->FindFirst<AR>(), nullptr);
}

TEST_F(ArScene, CopyCameraSettingsFollowsTheArCamera) {
    Open(ThreeTargets(), {Segment(100)});
    engine::SceneObject& second = engine_->CreateObject("SecondCamera");
    second.AddComponent<engine::Transform>();
    auto& camera = second.AddComponent<engine::SceneCamera>();
    auto& copy = second.AddComponent<CopyCameraSettings>();
    copy.cameraTarget =
        base::Ref<engine::SceneCamera>(Find("ARCamera")->GetComponent<engine::SceneCamera>());
    // Three different coordinates, one of them negative, so that swapped axes or a lost sign would
    // show. They are set after the copying component was added, which means it has to follow later
    // changes too.
    Find("ARCamera")->GetComponent<engine::Transform>()->localPosition = {0.1f, -0.2f, 0.3f};
    Find("ARCamera")->GetComponent<engine::SceneCamera>()->fieldOfView = 41.0f;
    Frame();
    Frame();
    EXPECT_EQ(second.GetComponent<engine::Transform>()->Position(),
              (engine::Vector3{0.1f, -0.2f, 0.3f}));
    EXPECT_FLOAT_EQ(camera.fieldOfView, 41.0f);
}

} // namespace
