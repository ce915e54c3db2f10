/*
 * Exercises the camera sources without starting a capture device. Synthetic cameras are scripted
 * or seeded, their pictures are grabbed, and the corners and cover they report as truth are
 * compared with the placement that was asked for. Zoom is checked through the field of view, the
 * file camera on a folder written for the purpose, and the factory on setting strings alone. The
 * frame count in the config ends the loops on Grab, so a script indexed by frame number must cover
 * that many frames.
 */
#include "TestPlates.h"
#include "platform/tracking/CameraFactory.h"
#include "platform/tracking/FileCamera.h"
#include "platform/tracking/SyntheticCamera.h"
#include "tests/support/Plates.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

namespace tracking {
namespace {

// No script is set, so the motion comes from the seed. Five frames keep the Grab loops finite.
SyntheticConfig OnePlate(std::uint64_t seed) {
    const test::PlateSet& set = test::SmallSet();
    SyntheticConfig c;
    c.plates = {set.plates.at(0)};
    c.seed = seed;
    c.frames = 5;
    return c;
}

TEST(Camera, SyntheticIsDeterministicAndKnowsTheCorners) {
    ASSERT_TRUE(apptest::HavePlates());
    SyntheticCamera a(OnePlate(7));
    SyntheticCamera b(OnePlate(7));
    SyntheticCamera other(OnePlate(8));
    ASSERT_TRUE(a.Start() && b.Start() && other.Start());
    cv::Mat fa, fb, fo;
    int frames = 0;
    // The three cameras advance in step, so pictures of the same index are compared.
    while (a.Grab(fa)) {
        ASSERT_TRUE(b.Grab(fb));
        ASSERT_TRUE(other.Grab(fo));
        EXPECT_EQ(cv::norm(fa, fb, cv::NORM_L1), 0.0) << "frame " << frames;
        EXPECT_GT(cv::norm(fa, fo, cv::NORM_L1), 0.0) << "frame " << frames;
        ASSERT_EQ(a.Truth().size(), 1u);
        // The truth is worked out a second time from the motion of this frame. The 7 has to match
        // the seed given to a, and frames still holds the index of the picture just grabbed.
        const SyntheticShot shot = SyntheticCamera::DefaultMotion(frames, 7, 1);
        const auto expected = SyntheticCamera::ProjectCorners(
            shot.plates.front(), test::SmallSet().plates[0].image.size(), fa.size(), 60.0);
        EXPECT_EQ(a.Truth().front().corners, expected) << "frame " << frames;
        EXPECT_GT(a.Truth().front().visibleFraction, 0.99);
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(fa.cols, 640);
    EXPECT_EQ(fa.rows, 480);
}

TEST(Camera, SyntheticCornersFollowThePlacement) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    SyntheticConfig c = OnePlate(3);
    PlatePlacement p;
    p.areaFraction = 0.2;
    p.centerX = 0.4;
    p.centerY = 0.6;
    c.script = [p](int) {
        SyntheticShot s;
        s.plates = {p};
        return s;
    };
    SyntheticCamera cam(c);
    ASSERT_TRUE(cam.Start());
    cv::Mat frame;
    ASSERT_TRUE(cam.Grab(frame));
    // The checks rely on the corner order: 0 and 2 lie opposite each other, 1 is to the right of 0
    // and 3 below it. The centre is expected at (256, 288).
    const auto& q = cam.Truth().front().corners;
    // A frontal plate: an upright rectangle around the requested centre with the requested area.
    EXPECT_NEAR((q[0].x + q[2].x) / 2.0, 0.4 * 640, 0.5);
    EXPECT_NEAR((q[0].y + q[2].y) / 2.0, 0.6 * 480, 0.5);
    // The requested area is 61440 square pixels. On a square of that size, about 248 pixels a
    // side, the tolerance of 50 is a fifth of a pixel in one side.
    EXPECT_NEAR((q[1].x - q[0].x) * (q[3].y - q[0].y), 0.2 * 640 * 480, 50.0);
    const double aspect = static_cast<double>(set.plates[0].image.rows) / set.plates[0].image.cols;
    EXPECT_NEAR((q[3].y - q[0].y) / (q[1].x - q[0].x), aspect, 1e-3);
}

// A hand over a plate: skin tones where the palm is, and the share of the plate it hides, which
// grows as the hand moves in and is nothing once it has left.
TEST(Camera, SyntheticHandCoversPartOfThePlate) {
    ASSERT_TRUE(apptest::HavePlates());
    SyntheticConfig c = OnePlate(3);
    c.frames = 3;
    c.script = [](int f) {
        SyntheticShot s;
        PlatePlacement p;
        p.areaFraction = 0.3;
        s.plates = {p};
        // Without noise the single palm pixel read below keeps its drawn colour.
        s.noiseSigma = 0.0;
        // One hand position for each of the three frames; more frames would read past the array.
        // At 1.5 the hand is beyond the right edge.
        const double x[3] = {0.75, 0.55, 1.5};
        s.hand = {x[f], 0.5, 0.3, -90.0};
        return s;
    };
    SyntheticCamera cam(c);
    ASSERT_TRUE(cam.Start());
    cv::Mat frame;
    std::vector<double> covered;
    while (cam.Grab(frame)) {
        covered.push_back(cam.Truth().front().coveredFraction);
        if (covered.size() == 1) {
            // Row 240, column 480 is the hand's first position. Channels are in BGR order, so the
            // checks ask for red over green over blue.
            const cv::Vec3b palm = frame.at<cv::Vec3b>(240, cvRound(0.75 * 640));
            EXPECT_GT(palm[2], palm[1]);
            EXPECT_GT(palm[1], palm[0]);
            EXPECT_GT(palm[2], 150);
        }
    }
    ASSERT_EQ(covered.size(), 3u);
    EXPECT_GT(covered[0], 0.05);
    EXPECT_GT(covered[1], covered[0]);
    EXPECT_LT(covered[1], 1.0);
    EXPECT_EQ(covered[2], 0.0);
}

TEST(Camera, DigitalZoomNarrowsTheViewUpToItsMaximum) {
    ASSERT_TRUE(apptest::HavePlates());
    SyntheticCamera cam(OnePlate(1));
    ASSERT_TRUE(cam.Start());
    const double wide = cam.FieldOfView();
    cam.SetMaxZoom(3.0);
    cam.SetZoom(2.0);
    EXPECT_DOUBLE_EQ(cam.Zoom(), 2.0);
    EXPECT_LT(cam.FieldOfView(), wide);
    // Zoom divides the tangent of the half angle, not the angle: a 60 degree view at zoom 2
    // becomes about 32.2 degrees, not 30.
    EXPECT_NEAR(std::tan(cam.FieldOfView() * CV_PI / 360.0), std::tan(wide * CV_PI / 360.0) / 2.0,
                1e-9);
    cv::Mat frame;
    ASSERT_TRUE(cam.Grab(frame));
    EXPECT_EQ(frame.size(), cv::Size(640, 480));
    // Requests outside the range are clamped: 10 to the maximum of 3, and 0.1 to 1.
    cam.SetZoom(10.0);
    EXPECT_DOUBLE_EQ(cam.Zoom(), 3.0);
    cam.SetZoom(0.1);
    EXPECT_DOUBLE_EQ(cam.Zoom(), 1.0);
}

TEST(Camera, FileCameraReadsAFolderInNameOrder) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tracking_frames_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Written out of order, so that reading by creation order would give 110, 10, 60 and fail.
    for (int i : {2, 0, 1}) {
        cv::Mat m(48, 64, CV_8UC3, cv::Scalar::all(10 + 50 * i));
        cv::imwrite((dir / ("f" + std::to_string(i) + ".png")).string(), m);
    }
    FileCamera cam(dir.string());
    ASSERT_TRUE(cam.Start()) << cam.Error();
    EXPECT_EQ(cam.Width(), 64);
    EXPECT_EQ(cam.Height(), 48);
    cv::Mat frame;
    std::vector<int> values;
    while (cam.Grab(frame)) {
        values.push_back(frame.at<cv::Vec3b>(0, 0)[0]);
    }
    EXPECT_EQ(values, (std::vector<int>{10, 60, 110}));
    std::filesystem::remove_all(dir);

    // The folder was removed just above, so this path cannot exist.
    FileCamera missing((dir / "nothing").string());
    EXPECT_FALSE(missing.Start());
    EXPECT_FALSE(missing.Error().empty());
}

TEST(Camera, SettingsMakeTheRightCamera) {
    struct Case {
        const char* setting;
        bool made;
    } cases[] = {{"synthetic", true}, {"device:0", true},   {"file:/tmp/x.mp4", true},
                 {"device:", false},  {"device:-1", false}, {"device:1x", false},
                 {"file:", false},    {"webcam", false}};
    for (const Case& c : cases) {
        std::string error;
        // The test writes no /tmp/x.mp4 and starts no camera; the text of the setting decides.
        const auto cam = OpenCamera(c.setting, error);
        EXPECT_EQ(cam != nullptr, c.made) << c.setting;
        EXPECT_EQ(error.empty(), c.made) << c.setting << ": " << error;
    }
}

} // namespace
} // namespace tracking
