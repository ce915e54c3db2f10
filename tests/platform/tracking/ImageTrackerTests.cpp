/*
 * Draws plates with a synthetic camera that knows their true corners, feeds the pictures to an
 * ImageTracker and compares the reported names and corners with that truth. A script turns a frame
 * number into a shot, and the frame index over 30 serves as the time in seconds. RunSequence does
 * this for scenes with one plate or none, while tests with several plates run their own loop and
 * look the truth up by name. Many tests share the one tracker behind Tracker(), which is stopped,
 * given new options and started at each call; tests with other targets, or of loading, build their
 * own.
 */
#include "TestPlates.h"
#include "platform/tracking/ImageTracker.h"
#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/TargetBuilder.h"
#include "platform/tracking/TargetDataFile.h"
#include "tests/support/Plates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <unistd.h>

namespace tracking {
namespace {

// One row of the view and light table. Arguments are positional with defaults, so a row is written
// up to the last value it changes: "bright" is tilt 20, roll 0, area 0.3, blur 0.5, gain 1.5. The
// constructor must stay non-explicit for the braced rows to compile.
struct Conditions {
    Conditions(const char* n, double t = 0.0, double r = 0.0, double a = 0.3, double b = 0.5,
               double g = 1.0, double gm = 1.0, cv::Rect2d o = {})
        : name(n), tilt(t), roll(r), area(a), blur(b), gain(g), gamma(gm), occluder(o) {}
    const char* name;
    double tilt;
    double roll;
    double area;
    double blur;
    double gain;
    double gamma;
    cv::Rect2d occluder;
};

// Runs a short sequence with a slowly drifting plate and returns, per frame, the corner error
// of the plate (negative when it was not reported) and whether anything else was reported.
struct RunResult {
    // One entry per grabbed frame, so the index is the frame number; -1 stands for a frame without
    // the plate.
    std::vector<double> errors;
    // Counts reports, not frames: two wrong plates in one picture add two.
    int wrong = 0;
};

// Neither starts nor resets the tracker, so whatever it follows at the end of one sequence is
// still there when the next begins. The size change test depends on that. The check on Start is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
RunResult RunSequence(ImageTracker& tracker, const SyntheticConfig& config) {
    SyntheticCamera camera(config);
    EXPECT_TRUE(camera.Start());
    RunResult out;
    cv::Mat frame;
    while (camera.Grab(frame)) {
        const TrackingState& state = tracker.Track(frame, camera.FrameIndex() / 30.0);
        // There is a single error per frame, so with several plates in view the last one matched
        // would overwrite the others.
        double err = -1.0;
        for (const TrackedTarget& t : state.targets) {
            bool known = false;
            for (const TrueTarget& truth : camera.Truth()) {
                // A plate that lies wholly outside the picture does not count as known. A tracker
                // that goes on reporting it there raises the wrong count instead of passing with a
                // large error.
                if (truth.name == t.name && truth.visibleFraction > 0.0) {
                    known = true;
                    err = test::CornerError(t.corners, truth.corners);
                }
            }
            out.wrong += known ? 0 : 1;
        }
        out.errors.push_back(err);
    }
    return out;
}

// The camera's truth for a reported plate; null when the plate is not in the picture.
const TrueTarget* TruthOf(const SyntheticCamera& camera, const TrackedTarget& reported) {
    // The result points into the camera's own list, so it is used before the next Grab. Unlike
    // RunSequence, this lookup goes by name alone and does not ask whether the plate is visible.
    const auto& truth = camera.Truth();
    const auto it = std::find_if(truth.begin(), truth.end(),
                                 [&](const TrueTarget& x) { return x.name == reported.name; });
    return it == truth.end() ? nullptr : &*it;
}

// The small set, one plate held frontal and centred over `frames` frames.
SyntheticConfig StillPlate(int plate, int frames) {
    SyntheticConfig config;
    config.plates = test::SmallSet().plates;
    config.frames = frames;
    // The plate index is captured by value because the script is called long after this function
    // has returned. The frame number is ignored, which is what keeps the plate still.
    config.script = [plate](int) {
        SyntheticShot s;
        PlatePlacement p;
        p.plate = plate;
        p.areaFraction = 0.3;
        s.plates = {p};
        return s;
    };
    return config;
}

// The tracker is a function static, so the targets are added on the first call and kept for the
// tests that follow. They are added again if the tracker has been emptied in between. The options
// are built anew at each call, so a mode set by one test does not reach the next. All callers get
// the same object, and a second call changes the mode for holders of the first reference too.
ImageTracker& Tracker(TrackingMode mode = TrackingMode::MultiTarget) {
    static ImageTracker tracker;
    if (tracker.TargetCount() == 0) {
        const base::Status s = tracker.AddTargets(test::SmallSet().targets);
        EXPECT_TRUE(s.Ok()) << s.ErrorText();
    }
    TrackingOptions o;
    o.mode = mode;
    tracker.Stop();
    tracker.SetOptions(o);
    tracker.Start();
    return tracker;
}

TEST(ImageTracker, FindsAndFollowsPlatesUnderViewAndLight) {
    ASSERT_TRUE(apptest::HavePlates());
    const Conditions cases[] = {
        {"frontal"},
        {"tilt 30", 30.0},
        {"tilt 45", 45.0},
        {"tilt 60", 60.0, 0.0, 0.4},
        {"roll 90", 10.0, 90.0},
        {"roll 180", 10.0, 180.0},
        {"small", 10.0, 20.0, 0.15},
        {"large", 10.0, 0.0, 0.7},
        {"blur 1.5", 20.0, 0.0, 0.3, 1.5},
        {"dark", 20.0, 0.0, 0.3, 0.5, 0.35},
        {"bright", 20.0, 0.0, 0.3, 0.5, 1.5},
        {"gamma 0.5", 20.0, 0.0, 0.3, 0.5, 1.0, 0.5},
        {"gamma 2.2", 20.0, 0.0, 0.3, 0.5, 1.0, 2.2},
        {"occluded quarter", 15.0, 0.0, 0.35, 0.5, 1.0, 1.0, cv::Rect2d(0.5, 0.0, 0.5, 0.45)},
    };
    const test::PlateSet& set = test::SmallSet();
    ASSERT_FALSE(set.plates.empty());
    int index = 0;
    for (const Conditions& c : cases) {
        // The plate takes the index before the increment and the seed the one after it: the first
        // case uses plate 0 with seed 101. The remainder wraps round when the set has fewer plates
        // than the 14 cases.
        const int plate = index++ % static_cast<int>(set.plates.size());
        SyntheticConfig config;
        config.plates = set.plates;
        config.frames = 8;
        config.seed = 100 + static_cast<std::uint64_t>(index);
        config.script = [c, plate](int f) {
            SyntheticShot s;
            PlatePlacement p;
            p.plate = plate;
            // At 640 pixels the plate moves 1.92 pixels a frame and turns 0.3 degrees, so by the
            // last of the 8 frames it has gone about 13 pixels and 2.1 degrees.
            p.centerX = 0.5 + 0.003 * f;
            p.centerY = 0.5;
            p.areaFraction = c.area;
            p.tiltDeg = c.tilt;
            p.tiltAxisDeg = 35.0;
            p.rollDeg = c.roll + 0.3 * f;
            s.plates = {p};
            s.blurSigma = c.blur;
            s.gain = c.gain;
            s.gamma = c.gamma;
            s.occluder = c.occluder;
            return s;
        };
        ImageTracker& tracker = Tracker(TrackingMode::Normal);
        const RunResult r = RunSequence(tracker, config);
        EXPECT_EQ(r.wrong, 0) << c.name;
        // Finds the first frame with a report. Frames before it may be empty, but from there on
        // the plate has to stay.
        int firstFound = -1;
        for (std::size_t i = 0; i < r.errors.size(); ++i) {
            if (r.errors[i] >= 0.0 && firstFound < 0) {
                firstFound = static_cast<int>(i);
            }
        }
        ASSERT_GE(firstFound, 0) << c.name << ": never found";
        // The plate may take until the fifth picture, which leaves at least three more in which it
        // must be followed.
        EXPECT_LE(firstFound, 4) << c.name;
        for (std::size_t i = static_cast<std::size_t>(firstFound); i < r.errors.size(); ++i) {
            // The lower bound is needed beside the upper one: the -1 of a lost plate would pass as
            // an error below 3 pixels.
            EXPECT_GE(r.errors[i], 0.0) << c.name << ": lost at frame " << i;
            EXPECT_LT(r.errors[i], 3.0) << c.name << ": frame " << i;
        }
    }
}

TEST(ImageTracker, NoPlateOnFramesWithoutPlates) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        SyntheticConfig config;
        config.plates = set.plates;
        config.frames = 10;
        config.seed = seed;
        // The shots hold no plate at all, while the gain goes through 0.8, 1.1 and 1.4. With
        // nothing visible in the truth, any report counts as wrong.
        config.script = [seed](int) {
            SyntheticShot s;
            s.gain = 0.5 + 0.3 * static_cast<double>(seed);
            return s;
        };
        const RunResult r = RunSequence(Tracker(), config);
        EXPECT_EQ(r.wrong, 0) << "seed " << seed;
    }
}

TEST(ImageTracker, FoundLostAndFoundAgain) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    SyntheticConfig config;
    config.plates = set.plates;
    config.frames = 30;
    config.script = [](int f) {
        SyntheticShot s;
        PlatePlacement p;
        p.plate = 1;
        p.tiltDeg = 20.0;
        p.areaFraction = 0.3;
        // In view, then far outside the frame, then back.
        p.centerX = (f >= 10 && f < 20) ? 2.5 : 0.5;
        // At a centre of 2.5 the plate sits two frame widths to the right of the middle, so no
        // part of it is visible in frames 10 to 19.
        s.plates = {p};
        return s;
    };
    const RunResult r = RunSequence(Tracker(TrackingMode::Normal), config);
    EXPECT_EQ(r.wrong, 0);
    auto found = [&](int f) { return r.errors[static_cast<std::size_t>(f)] >= 0.0; };
    EXPECT_TRUE(found(3) && found(9));
    // There is no grace period: the plate must be gone from the first picture without it.
    for (int f = 10; f < 20; ++f) {
        EXPECT_FALSE(found(f)) << "frame " << f;
    }
    // Back in view from frame 20, the plate may take until frame 23 to be found again and must
    // still be there on the last frame.
    EXPECT_TRUE(found(23) && found(29));
}

TEST(ImageTracker, ExtendedModeKeepsAPlatePartlyOutOfView) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    SyntheticConfig config;
    config.plates = set.plates;
    config.frames = 24;
    config.script = [](int f) {
        SyntheticShot s;
        PlatePlacement p;
        p.plate = 2;
        p.tiltDeg = 10.0;
        p.areaFraction = 0.3;
        // Slides right until about 40 % of the plate is outside the frame.
        p.centerX = 0.5 + 0.04 * std::min(f, 12);
        s.plates = {p};
        return s;
    };
    // Both runs draw from the same config and differ in the mode alone, so the difference in the
    // results below comes from the tracker. Each run ends before the next call to Tracker()
    // switches the shared tracker over.
    const RunResult extended = RunSequence(Tracker(TrackingMode::Extended), config);
    const RunResult normal = RunSequence(Tracker(TrackingMode::Normal), config);
    EXPECT_EQ(extended.wrong + normal.wrong, 0);
    // The centre stops at 0.98 on frame 12. The checks begin four frames later, when the plate has
    // come to rest and normal mode has had time to drop it.
    for (int f = 16; f < 24; ++f) {
        EXPECT_GE(extended.errors[static_cast<std::size_t>(f)], 0.0) << "extended, frame " << f;
        EXPECT_LT(extended.errors[static_cast<std::size_t>(f)], 4.0) << "extended, frame " << f;
        // A negative error means that the plate was not reported, which is what normal mode is
        // expected to do here.
        EXPECT_LT(normal.errors[static_cast<std::size_t>(f)], 0.0) << "normal, frame " << f;
    }
}

TEST(ImageTracker, ThreePlatesAtOnce) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    SyntheticConfig config;
    config.plates = set.plates;
    config.frames = 10;
    config.script = [](int f) {
        SyntheticShot s;
        const double cx[3] = {0.2, 0.5, 0.8};
        for (int i = 0; i < 3; ++i) {
            PlatePlacement p;
            p.plate = i;
            p.centerX = cx[i];
            p.centerY = 0.5 + 0.002 * f;
            p.areaFraction = 0.16;
            p.tiltDeg = 10.0;
            p.tiltAxisDeg = 90.0;
            s.plates.push_back(p);
        }
        return s;
    };
    SyntheticCamera camera(config);
    ASSERT_TRUE(camera.Start());
    ImageTracker& tracker = Tracker(TrackingMode::MultiTarget);
    cv::Mat frame;
    // Holds the count of the latest frame, so after the loop it tells whether the three plates
    // were still followed at the end. The frame on which they were first together is kept apart in
    // allThree.
    std::size_t last = 0;
    int allThree = -1;
    for (int f = 0; camera.Grab(frame); ++f) {
        const TrackingState& state = tracker.Track(frame, camera.FrameIndex() / 30.0);
        last = state.targets.size();
        if (allThree < 0 && last == 3) {
            allThree = f;
        }
        for (const TrackedTarget& t : state.targets) {
            const TrueTarget* truth = TruthOf(camera, t);
            ASSERT_NE(truth, nullptr) << t.name;
            EXPECT_LT(test::CornerError(t.corners, truth->corners), 3.0) << t.name;
            // The id in a report has to lead back to the same target in the tracker, since callers
            // may look it up that way.
            EXPECT_EQ(tracker.Target(t.id).name, t.name);
        }
    }
    EXPECT_EQ(last, 3u);
    // One plate is verified on the first frame, the other two on the next two, not left to
    // the detection passes that come every few frames once a plate is followed.
    EXPECT_GE(allThree, 0);
    EXPECT_LE(allThree, 2);
}

// While plates are followed, new ones are looked for beside them with the followed ones left
// out of the picture searched: a plate sliding in is found, and no followed plate is found a
// second time. The plates are small, as on a wall, where they are aligned with the halved
// template.
TEST(ImageTracker, APlateEnteringBesideFollowedOnesIsFoundOnce) {
    ASSERT_TRUE(apptest::HavePlates());
    SyntheticConfig config;
    config.plates = test::SmallSet().plates;
    config.frames = 50;
    config.script = [](int f) {
        SyntheticShot s;
        const double cx[3] = {0.2, 0.5, 0.8};
        for (int i = 0; i < 3; ++i) {
            PlatePlacement p;
            p.plate = i;
            // The three followed plates drift by 0.001 of the width a frame, about 31 pixels over
            // the 50 frames, so they have to be followed and not just remembered.
            p.centerX = cx[i] + 0.001 * f;
            p.centerY = 0.3;
            p.areaFraction = 0.07;
            s.plates.push_back(p);
        }
        PlatePlacement entering;
        entering.plate = 3;
        // Starts with its centre outside the right edge, moves in by 0.01 a frame and stops at
        // 0.75 on frame 35.
        entering.centerX = std::max(0.75, 1.1 - 0.01 * f);
        entering.centerY = 0.72;
        entering.areaFraction = 0.07;
        s.plates.push_back(entering);
        return s;
    };
    SyntheticCamera camera(config);
    ASSERT_TRUE(camera.Start());
    ImageTracker& tracker = Tracker(TrackingMode::MultiTarget);
    const std::string newcomer = test::SmallSet().plates[3].name;
    cv::Mat frame;
    // wholly is the first frame on which the truth has the newcomer fully in view, found the first
    // on which the tracker reports it, and followedAll the number of frames with the other three
    // plates present.
    int wholly = -1, found = -1, followedAll = 0;
    for (int f = 0; camera.Grab(frame); ++f) {
        const TrackingState& state = tracker.Track(frame, camera.FrameIndex() / 30.0);
        std::vector<std::string> names;
        for (const TrackedTarget& t : state.targets) {
            const TrueTarget* truth = TruthOf(camera, t);
            ASSERT_NE(truth, nullptr) << t.name;
            EXPECT_LT(test::CornerError(t.corners, truth->corners), 2.0)
                << t.name << " frame " << f;
            names.push_back(t.name);
        }
        // Sorting puts equal names side by side, so a plate reported twice shows up as an adjacent
        // pair.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "frame " << f;
        const bool newcomerShown = std::count(names.begin(), names.end(), newcomer) > 0;
        // The newcomer is taken off before comparing with three: four names with it among them
        // count as a full frame, three names with it do not.
        followedAll += static_cast<int>(names.size()) - (newcomerShown ? 1 : 0) == 3 ? 1 : 0;
        for (const TrueTarget& t : camera.Truth()) {
            if (t.name == newcomer && t.visibleFraction > 0.999 && wholly < 0) {
                wholly = f;
            }
        }
        if (newcomerShown && found < 0) {
            found = f;
        }
    }
    ASSERT_GE(wholly, 0);
    EXPECT_GE(found, 0);
    // Counted from the frame of full view. The tracker may also find the plate earlier, while part
    // of it is still outside.
    EXPECT_LE(found, wholly + 10);
    // The three followed from their first frames on.
    EXPECT_GE(followedAll, 47);
}

// The first frame of a still picture reports every plate in it, in a dim room too, where the
// strongest corners alone leave the frame short of features.
TEST(ImageTracker, AStillPictureShowsAllItsPlatesOnItsFirstFrame) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    // The script shows plates 1 and 2, so the set needs at least three.
    ASSERT_GE(set.plates.size(), 3u);
    const struct {
        const char* name;
        double gain;
        double gamma;
    } cases[] = {
        {"lit", 1.0, 1.0}, {"dim", 0.3, 1.0}, {"dim and flat", 0.4, 2.0}, {"very dim", 0.1, 1.0}};
    for (const auto& c : cases) {
        SyntheticConfig config;
        config.plates = set.plates;
        // With a single frame, a plate missed at first has no later picture to be found in.
        config.frames = 1;
        config.script = [c](int) {
            SyntheticShot s;
            for (int i = 0; i < 2; ++i) {
                PlatePlacement p;
                p.plate = i + 1;
                p.centerX = i == 0 ? 0.28 : 0.72;
                p.areaFraction = 0.2;
                p.tiltDeg = 15.0;
                s.plates.push_back(p);
            }
            s.gain = c.gain;
            s.gamma = c.gamma;
            return s;
        };
        SyntheticCamera camera(config);
        ASSERT_TRUE(camera.Start());
        cv::Mat frame;
        ASSERT_TRUE(camera.Grab(frame));
        // Tracker() stops and starts the shared tracker for each case, so the dim pictures cannot
        // profit from plates followed in the lit one.
        const TrackingState& state = Tracker().Track(frame, 0.0);
        EXPECT_EQ(state.targets.size(), 2u) << c.name;
        for (const TrackedTarget& t : state.targets) {
            const TrueTarget* truth = TruthOf(camera, t);
            ASSERT_NE(truth, nullptr) << c.name << ": " << t.name;
            EXPECT_LT(test::CornerError(t.corners, truth->corners), 3.0)
                << c.name << ": " << t.name;
        }
    }
}

TEST(ImageTracker, PoseFollowsTheCornersAndThePhysicalSize) {
    ASSERT_TRUE(apptest::HavePlates());
    SyntheticCamera camera(StillPlate(0, 4));
    ASSERT_TRUE(camera.Start());
    ImageTracker& tracker = Tracker(TrackingMode::Normal);
    cv::Mat frame;
    // A copy rather than a reference, because the last frame's result is examined after the loop.
    TrackingState state;
    while (camera.Grab(frame)) {
        state = tracker.Track(frame, camera.FrameIndex() / 30.0);
    }
    ASSERT_EQ(state.targets.size(), 1u);
    // The pose is read as a 4x4 matrix stored row by row: 0 and 5 are on the diagonal of the
    // rotation, and 3, 7 and 11 are the x, y and z of the position.
    const auto& pose = state.targets.front().pose;
    // A frontal, centred plate: no rotation, straight ahead, at the distance where its 0.3 m
    // width spans its pixel width.
    EXPECT_NEAR(pose[0], 1.0f, 0.02f);
    EXPECT_NEAR(pose[5], 1.0f, 0.02f);
    EXPECT_NEAR(pose[3], 0.0f, 0.01f);
    EXPECT_NEAR(pose[7], 0.0f, 0.01f);
    const auto& c = state.targets.front().corners;
    // The focal length in pixels is half the width over the tangent of half the 60 degree view:
    // 320 / tan 30 is about 554.3.
    const double f = 320.0 / std::tan(30.0 * CV_PI / 180.0);
    // By similar triangles the distance is real width times focal length over pixel width. A plate
    // 277 pixels wide would be 0.3 * 554.3 / 277, about 0.6 m away. The tolerance is one
    // centimetre.
    EXPECT_NEAR(pose[11], 0.3 * f / (c[1].x - c[0].x), 0.01);
    EXPECT_EQ(pose[15], 1.0f);
}

// A small picture in a wide blank paper margin, seen by a still camera: the corners lie far
// from anything the alignment can hold on to, yet must neither shake nor sit off the paper.
TEST(ImageTracker, SparsePlateHoldsStillUnderAStillCamera) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    ASSERT_FALSE(set.plates.empty());
    const cv::Mat& source = set.plates[0].image;
    cv::Mat sparse(source.size(), source.type(), cv::Scalar(238, 242, 244));
    cv::Mat picture;
    // At 0.45 of each side the print covers about a fifth of the sheet.
    cv::resize(source, picture, cv::Size(), 0.45, 0.45, cv::INTER_AREA);
    // The target of the copy is a view into the sheet with the same size and type as the picture,
    // so the pixels land in the sheet itself and no new image is allocated.
    picture.copyTo(sparse(cv::Rect((sparse.cols - picture.cols) / 2,
                                   (sparse.rows - picture.rows) / 2, picture.cols, picture.rows)));
    base::Result<TargetData> target = TargetBuilder().Build(sparse, "sparse", 0.3f);
    ASSERT_TRUE(target) << target.Error();
    ImageTracker tracker;
    // The target is moved out of the result, which must not be read afterwards. A tracker of its
    // own keeps this sheet away from the shared one.
    ASSERT_TRUE(tracker.AddTargets({std::move(target.Value())}).Ok());
    tracker.Start();

    SyntheticConfig config;
    config.plates = {SyntheticPlate{"sparse", sparse}};
    config.frames = 40;
    config.seed = 7;
    config.script = [](int) {
        SyntheticShot s;
        PlatePlacement p;
        p.areaFraction = 0.4;
        p.tiltDeg = 20.0;
        p.tiltAxisDeg = 30.0;
        p.rollDeg = 15.0;
        s.plates = {p};
        s.blurSigma = 0.7;
        return s;
    };
    SyntheticCamera camera(config);
    ASSERT_TRUE(camera.Start());
    cv::Mat frame;
    std::vector<std::array<cv::Point2f, 4>> corners;
    while (camera.Grab(frame)) {
        const TrackingState& state = tracker.Track(frame, camera.FrameIndex() / 30.0);
        // The first frames are left for finding the plate and settling. From index 10 on it has to
        // be reported on each frame.
        if (camera.FrameIndex() < 10) {
            continue;
        }
        ASSERT_EQ(state.targets.size(), 1u) << "frame " << camera.FrameIndex();
        EXPECT_LT(test::CornerError(state.targets.front().corners, camera.Truth().front().corners),
                  1.0)
            << "frame " << camera.FrameIndex();
        corners.push_back(state.targets.front().corners);
    }
    // Guards the averages below, which would divide by zero without samples and mean little with
    // few.
    ASSERT_GT(corners.size(), 20u);
    // Sums the standard deviation of x and of y over the four corners, taken as the root of the
    // mean square less the squared mean. Divided by the eight values, it is the average shake of a
    // coordinate in pixels. It measures movement alone; a constant offset is caught by the corner
    // error in the loop.
    double spread = 0.0;
    for (std::size_t c = 0; c < 4; ++c) {
        cv::Point2d mean, square;
        for (const auto& q : corners) {
            mean += cv::Point2d(q[c]);
            square += cv::Point2d(q[c].x * q[c].x, q[c].y * q[c].y);
        }
        mean /= static_cast<double>(corners.size());
        square /= static_cast<double>(corners.size());
        // Rounding can bring the difference slightly below zero when a corner hardly moves, and
        // its root would then be NaN.
        spread += std::sqrt(std::max(0.0, square.x - mean.x * mean.x)) +
                  std::sqrt(std::max(0.0, square.y - mean.y * mean.y));
    }
    EXPECT_LT(spread / 8.0, 0.03);
}

TEST(ImageTracker, AcceptsRgbaImagesAndReportsNothingWhenStopped) {
    ASSERT_TRUE(apptest::HavePlates());
    SyntheticCamera camera(StillPlate(3, 3));
    ASSERT_TRUE(camera.Start());
    ImageTracker& tracker = Tracker(TrackingMode::Normal);
    cv::Mat frame, rgba;
    ASSERT_TRUE(camera.Grab(frame));
    // The camera delivers BGR and media::Image holds RGBA, so the channels are reordered and an
    // alpha channel added.
    cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA);
    media::Image image(rgba.cols, rgba.rows);
    // Copies the picture as one block. That works because cvtColor has just allocated rgba, so its
    // rows follow one another without gaps.
    std::memcpy(image.rgba.data(), rgba.data, image.rgba.size());
    const TrackingState& state = tracker.Track(image, 0.0);
    ASSERT_EQ(state.targets.size(), 1u);
    EXPECT_EQ(state.targets.front().name, test::SmallSet().plates[3].name);
    tracker.Stop();
    // The same picture gave a plate just before, so the empty result comes from the stop and not
    // from the image.
    EXPECT_TRUE(tracker.Track(image, 0.1).targets.empty());
    tracker.Start();
}

// A camera that changes mode between two frames: the plate followed in the old pictures is
// found again in the new ones, at its place there.
TEST(ImageTracker, APictureOfAnotherSizeStartsAfresh) {
    ASSERT_TRUE(apptest::HavePlates());
    struct SizeCase {
        const char* name;
        cv::Size before;
        cv::Size after;
    };
    const SizeCase cases[] = {
        {"larger", {640, 480}, {800, 600}},         {"smaller", {640, 480}, {480, 360}},
        {"portrait", {640, 480}, {480, 640}},       {"wider", {640, 480}, {640, 360}},
        {"back and forth", {480, 360}, {640, 480}},
    };
    for (const SizeCase& c : cases) {
        // The restart happens once per case, between cases and not between the two sizes. The
        // first picture of the new size therefore meets a tracker that still follows the plate in
        // the old one.
        ImageTracker& tracker = Tracker(TrackingMode::Normal);
        SyntheticConfig config = StillPlate(2, 6);
        config.width = c.before.width;
        config.height = c.before.height;
        RunResult before = RunSequence(tracker, config);
        // Unless the plate is followed on the last old picture, the change of size would test
        // nothing.
        ASSERT_GE(before.errors.back(), 0.0) << c.name << ": not followed before the change";
        config.width = c.after.width;
        config.height = c.after.height;
        RunResult after;
        // Buffers of the old size meeting a new picture could make OpenCV throw, so an exception
        // is reported under the name of the case.
        ASSERT_NO_THROW(after = RunSequence(tracker, config)) << c.name;
        EXPECT_EQ(after.wrong, 0) << c.name;
        EXPECT_GE(after.errors.back(), 0.0) << c.name << ": not found again after the change";
        EXPECT_LT(after.errors.back(), 3.0) << c.name;
        // Goes back to the first size with the tracker still running: 480x360, 640x480, then
        // 480x360 again. The name is wrapped in a string because comparing two char pointers would
        // compare addresses.
        if (std::string(c.name) == "back and forth") {
            config.width = c.before.width;
            config.height = c.before.height;
            ASSERT_NO_THROW(after = RunSequence(tracker, config)) << c.name;
            EXPECT_GE(after.errors.back(), 0.0) << c.name;
        }
    }
}

TEST(ImageTracker, BackgroundLoadSetsItsFlagAndAddsTheTargets) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tracking_bg_" + std::to_string(::getpid()) + ".mtd"))
                                 .string();
    ASSERT_TRUE(SaveTargetFile(path, set.targets).Ok());
    // A new tracker, because the shared one already holds these targets and the count would prove
    // nothing.
    ImageTracker tracker;
    ASSERT_TRUE(tracker.AddDataInBackground(path));
    // The deadline keeps a load that never finishes from hanging the test run; the assertion after
    // the loop then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!tracker.IsLoadComplete() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(tracker.IsLoadComplete());
    EXPECT_TRUE(tracker.LoadStatus().Ok()) << tracker.LoadStatus().ErrorText();
    tracker.Start();
    // The count is read after one Track call on the running tracker. A black picture will do,
    // since nothing has to be found.
    tracker.Track(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)), 0.0);
    EXPECT_EQ(tracker.TargetCount(), static_cast<int>(set.targets.size()));

    ImageTracker failing;
    // Starting the load succeeds even for a file that does not exist. The failure is read from
    // LoadStatus once the loop has waited for the load.
    ASSERT_TRUE(failing.AddDataInBackground(path + ".missing"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!failing.IsLoadComplete() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(failing.LoadStatus().Ok());
    failing.Destroy();
    EXPECT_EQ(failing.TargetCount(), 0);
    std::filesystem::remove(path);
}

// Every plate of the set, seen moderately tilted, is recognised as itself and as nothing else.
TEST(ImageTracker, NoPlateIsConfusedWithAnother) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::FullSet();
    ASSERT_EQ(set.plates.size(), 72u);
    ImageTracker tracker;
    ASSERT_TRUE(tracker.AddTargets(set.targets).Ok());
    TrackingOptions o;
    o.mode = TrackingMode::MultiTarget;
    tracker.SetOptions(o);
    for (int i = 0; i < static_cast<int>(set.plates.size()); ++i) {
        SyntheticConfig config;
        config.plates = set.plates;
        // With one frame per plate, it has to be recognised at first sight.
        config.frames = 1;
        config.seed = static_cast<std::uint64_t>(i) + 1;
        config.script = [i](int) {
            SyntheticShot s;
            PlatePlacement p;
            p.plate = i;
            p.areaFraction = 0.25;
            p.tiltDeg = 25.0;
            // Tilt axis and roll change from plate to plate, so the set is seen from many
            // directions. The angles run past a full turn: plate 71 gets 923 and 497 degrees, the
            // same as 203 and 137.
            p.tiltAxisDeg = 13.0 * i;
            p.rollDeg = 7.0 * i;
            s.plates = {p};
            s.blurSigma = 0.8;
            return s;
        };
        // The tracker with its 72 targets is kept for the whole test and restarted before each
        // plate, so the previous one is not still being followed.
        tracker.Stop();
        tracker.Start();
        SyntheticCamera camera(config);
        ASSERT_TRUE(camera.Start());
        cv::Mat frame;
        bool found = false;
        while (camera.Grab(frame)) {
            for (const TrackedTarget& t :
                 tracker.Track(frame, camera.FrameIndex() / 30.0).targets) {
                EXPECT_EQ(t.name, set.plates[static_cast<std::size_t>(i)].name)
                    << "plate " << set.plates[static_cast<std::size_t>(i)].name << " was taken for "
                    << t.name;
                found = found || t.name == set.plates[static_cast<std::size_t>(i)].name;
            }
        }
        EXPECT_TRUE(found) << set.plates[static_cast<std::size_t>(i)].name << " not found";
    }
    // Apart from the pictures above, the confusion value stored with each target must be low too.
    for (const TargetData& t : set.targets) {
        EXPECT_LT(t.confusion, 0.1f) << t.name;
    }
}

// Plates seen at 70 degrees among many registered ones: beside every plate, its print mirrored,
// whose features come as near to a steep view's as the plate's own. Each plate drifts at that
// angle with its own tilt axis; it is shown within its first three frames and stays shown, and
// nothing else is reported.
TEST(ImageTracker, SteepPlatesAreFoundAmongManyRegistered) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::FullSet();
    ASSERT_EQ(set.plates.size(), 72u);
    // A copy, because the mirrored prints are added to it and the set it comes from is used by
    // other tests.
    std::vector<TargetData> targets = set.targets;
    TargetBuilder builder;
    for (const SyntheticPlate& p : set.plates) {
        cv::Mat mirrored;
        cv::flip(p.image, mirrored, 1);
        // The suffix gives the mirrored print a name of its own, so taking a plate for its mirror
        // image fails the name check below.
        base::Result<TargetData> t = builder.Build(mirrored, p.name + "-mirrored", 0.3f);
        ASSERT_TRUE(t) << t.Error();
        targets.push_back(std::move(t.Value()));
    }
    // Comes after the loop, so that the rating covers the complete list of 144 targets and not the
    // plates alone.
    TargetBuilder::RateSet(targets);
    ImageTracker tracker;
    ASSERT_TRUE(tracker.AddTargets(targets).Ok());
    TrackingOptions o;
    o.mode = TrackingMode::MultiTarget;
    tracker.SetOptions(o);
    for (int i = 0; i < 12; ++i) {
        // Steps of 11 spread the twelve runs over the set: 0, 11, 22 and so on to 66, then 5, 16
        // up to 49. As 11 and 72 share no factor, no plate comes twice.
        const int plate = (i * 11) % static_cast<int>(set.plates.size());
        const std::string& name = set.plates[static_cast<std::size_t>(plate)].name;
        const double axis = 37.0 * i;
        SyntheticConfig config;
        config.plates = set.plates;
        config.frames = 20;
        config.seed = static_cast<std::uint64_t>(i) + 1;
        config.script = [plate, axis](int f) {
            SyntheticShot s;
            PlatePlacement p;
            p.plate = plate;
            p.areaFraction = 0.2;
            p.centerX = 0.5 + 0.04 * std::sin(f * 0.07);
            p.centerY = 0.5 + 0.03 * std::cos(f * 0.05);
            // The tilt eases from 70 to about 69.1 degrees over the 20 frames, while the centre
            // moves right by about 0.039 of the width, some 25 pixels.
            p.tiltDeg = 70.0 - std::sin(f * 0.06);
            p.tiltAxisDeg = axis;
            p.rollDeg = 0.5 * axis;
            s.plates = {p};
            s.blurSigma = 0.7;
            s.noiseSigma = 2.0;
            return s;
        };
        tracker.Stop();
        tracker.Start();
        SyntheticCamera camera(config);
        ASSERT_TRUE(camera.Start());
        cv::Mat frame;
        int first = -1;
        while (camera.Grab(frame)) {
            bool shown = false;
            for (const TrackedTarget& t :
                 tracker.Track(frame, camera.FrameIndex() / 30.0).targets) {
                EXPECT_EQ(t.name, name) << "plate " << name << " was taken for " << t.name;
                shown = shown || t.name == name;
            }
            if (shown && first < 0) {
                first = camera.FrameIndex();
            }
            // Frames before the first sighting pass here and are limited by the check on first
            // below. After it, a single frame without the plate fails.
            EXPECT_TRUE(shown || first < 0) << name << " lost at frame " << camera.FrameIndex();
        }
        // Needed beside the upper limit, which the -1 of a plate that was not seen would also
        // satisfy.
        EXPECT_GE(first, 0) << name << " never shown";
        EXPECT_LE(first, 2) << name << " shown first at frame " << first;
    }
}

} // namespace
} // namespace tracking
