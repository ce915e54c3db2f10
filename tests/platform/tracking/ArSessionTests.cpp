#include "TestPlates.h"
#include "platform/tracking/ArSession.h"
#include "platform/tracking/FileCamera.h"
#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/TargetDataFile.h"
#include "tests/support/Plates.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <thread>
#include <unistd.h>

namespace tracking {
namespace {

// A live camera whose next picture may not have come yet.
class PacedCamera : public Camera {
public:
    explicit PacedCamera(SyntheticConfig config) : source_(std::move(config)) {}

    bool Start() override { return source_.Start(); }
    void Stop() override { source_.Stop(); }
    bool IsRunning() const override { return source_.IsRunning(); }
    bool FrameWaiting() const override { return waiting; }
    bool PrefersTrackingThread() const override { return ownThread; }
    int Width() const override { return source_.Width(); }
    int Height() const override { return source_.Height(); }
    double NativeFieldOfView() const override { return source_.NativeFieldOfView(); }

    bool waiting = true;
    bool ownThread = false;
    int grabs = 0;

protected:
    bool GrabRaw(cv::Mat& frame) override {
        ++grabs;
        return source_.Grab(frame);
    }

private:
    SyntheticCamera source_;
};

TEST(ArSession, ACameraWithoutANewPictureLeavesTheLastFrameStanding) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    SyntheticConfig config;
    config.plates = {set.plates.at(0)};
    auto owned = std::make_unique<PacedCamera>(config);
    PacedCamera& camera = *owned;
    ArSession session(std::move(owned));
    ASSERT_TRUE(session.Tracker().AddTargets({set.targets.at(0)}));
    session.StartTracker();
    ASSERT_TRUE(session.StartCamera());

    const ArFrame* frame = nullptr;
    for (int i = 0; i < 5 && (frame == nullptr || frame->trackables.empty()); ++i) {
        frame = session.UpdateTrackingState(i / 30.0, {});
    }
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->trackables.size(), 1u);
    const long number = frame->number;
    const int grabs = camera.grabs;

    // Scene frames between two camera pictures: the plate stays where it was found, and the
    // tracker is not run again on the same picture.
    camera.waiting = false;
    for (int i = 0; i < 3; ++i) {
        frame = session.UpdateTrackingState(1.0 + i / 60.0, {});
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->number, number);
        EXPECT_EQ(frame->trackables.size(), 1u);
    }
    EXPECT_EQ(camera.grabs, grabs);

    camera.waiting = true;
    frame = session.UpdateTrackingState(2.0, {});
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number, number + 1);
    EXPECT_EQ(camera.grabs, grabs + 1);

    // After a restart nothing found before it stands for the first picture to come.
    session.StopCamera();
    ASSERT_TRUE(session.StartCamera());
    camera.waiting = false;
    frame = session.UpdateTrackingState(3.0, {});
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->trackables.empty());
}

// The first plate sliding across the frame, a picture a file: each picture's plate stands
// several pixels from the last one's, so plates shown with the wrong picture are seen.
struct PlateSequence {
    std::filesystem::path dir;
    std::vector<cv::Mat> pictures;
    std::vector<std::array<cv::Point2f, 4>> corners;

    explicit PlateSequence(int count)
        : dir(std::filesystem::temp_directory_path() /
              ("ar_session_frames_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
        SyntheticConfig config;
        config.plates = {test::SmallSet().plates.at(0)};
        config.frames = count;
        config.script = [](int frame) {
            SyntheticShot shot;
            PlatePlacement placement;
            placement.centerX = 0.35 + 0.012 * frame;
            placement.areaFraction = 0.2;
            shot.plates = {placement};
            return shot;
        };
        SyntheticCamera camera(config);
        camera.Start();
        cv::Mat picture;
        while (camera.Grab(picture)) {
            char name[32];
            std::snprintf(name, sizeof name, "f%03d.png", static_cast<int>(pictures.size()));
            cv::imwrite((dir / name).string(), picture);
            pictures.push_back(picture.clone());
            corners.push_back(camera.Truth().at(0).corners);
        }
    }
    ~PlateSequence() { std::filesystem::remove_all(dir); }

    // Which picture of the sequence this is, -1 for none.
    int IndexOf(const cv::Mat& image) const {
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (image.size() == pictures[i].size() && cv::norm(image, pictures[i]) == 0.0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

// A session on the sequence with the first plate's data, smoothing off so the corners are
// the picture's own.
std::unique_ptr<ArSession> SessionOn(const PlateSequence& sequence, bool thread) {
    auto session = std::make_unique<ArSession>(std::make_unique<FileCamera>(sequence.dir.string()));
    session->SetTrackingThread(thread);
    ImageTracker& tracker = session->Tracker();
    EXPECT_TRUE(tracker.AddTargets({test::SmallSet().targets.at(0)}));
    TrackingOptions options = tracker.Options();
    options.smoothingMinCutoff = 0.0;
    tracker.SetOptions(options);
    session->StartTracker();
    EXPECT_TRUE(session->StartCamera());
    return session;
}

// Scene frames until one shows a picture after `after` (or the camera ends); a scene frame
// comes every millisecond so that the tracking thread has time.
const ArFrame* NextPicture(ArSession& session, long after, double& clock) {
    for (int i = 0; i < 20000; ++i) {
        clock += 1.0 / 60.0;
        const ArFrame* frame = session.UpdateTrackingState(clock, {});
        if (frame == nullptr && !session.TrackPending()) {
            return nullptr;
        }
        if (frame != nullptr && frame->number > after) {
            return frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no picture after frame " << after;
    return nullptr;
}

TEST(ArSession, TracksEveryPictureInTurnWithThePlatesFoundInIt) {
    ASSERT_TRUE(apptest::HavePlates());
    const PlateSequence sequence(24);
    ASSERT_EQ(sequence.pictures.size(), 24u);
    const double step = cv::norm(sequence.corners[1][0] - sequence.corners[0][0]);
    constexpr double kTolerance = 1.5;
    ASSERT_GT(step, 3 * kTolerance) << "a picture's neighbour must be told apart by its corners";

    for (const bool thread : {false, true}) {
        SCOPED_TRACE(thread ? "on the tracking thread" : "in the frame");
        std::unique_ptr<ArSession> session = SessionOn(sequence, thread);
        EXPECT_EQ(session->TracksOnThread(), thread);
        double clock = 0.0;
        long number = -1;
        int found = 0;
        std::vector<int> shown;
        while (const ArFrame* frame = NextPicture(*session, number, clock)) {
            EXPECT_EQ(frame->number, number + 1) << "one picture at a time";
            number = frame->number;
            const int index = sequence.IndexOf(frame->image);
            shown.push_back(index);
            ASSERT_GE(index, 0) << "frame " << number << " shows a picture not from the camera";
            if (frame->trackables.empty()) {
                continue;
            }
            ++found;
            ASSERT_EQ(frame->trackables.size(), 1u);
            EXPECT_LT(test::CornerError(frame->trackables[0].corners, sequence.corners[index]),
                      kTolerance)
                << "the plate of picture " << index << " is not where that picture has it";
        }
        std::vector<int> all(sequence.pictures.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = static_cast<int>(i);
        }
        EXPECT_EQ(shown, all) << "every picture, in the camera's order, once";
        EXPECT_GE(found, 22) << "the plate is found at once and followed";
    }
}

TEST(ArSession, StopsLoadsAndDestroysSafelyWhileATrackRuns) {
    ASSERT_TRUE(apptest::HavePlates());
    const PlateSequence sequence(60);
    const std::filesystem::path data = sequence.dir / "second.mtd";
    ASSERT_TRUE(SaveTargetFile(data.string(), {test::SmallSet().targets.at(1)}));
    std::unique_ptr<ArSession> session = SessionOn(sequence, true);
    double clock = 0.0;
    const auto untilFound = [&] {
        for (const ArFrame* frame = NextPicture(*session, session->LastFrame().number, clock);
             frame != nullptr; frame = NextPicture(*session, frame->number, clock)) {
            if (!frame->trackables.empty()) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(untilFound());
    // Taking a result hands the next picture over in the same frame.
    ASSERT_TRUE(session->TrackPending());

    // Stop: the running track is waited for and its plates are not shown after the restart.
    ASSERT_TRUE(session->StopCamera());
    EXPECT_FALSE(session->TrackPending());
    EXPECT_TRUE(session->LastFrame().trackables.empty());
    ASSERT_TRUE(session->StartCamera());
    const ArFrame* frame = session->UpdateTrackingState(clock += 0.1, {});
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->trackables.empty());
    EXPECT_TRUE(session->TrackPending());
    ASSERT_TRUE(untilFound()) << "found again after the restart";

    // The tracking mode changes between two tracks; the running one's result still comes.
    ASSERT_TRUE(session->TrackPending());
    const long before = session->LastFrame().number;
    session->SetTrackingMode(TrackingMode::MultiTarget);
    EXPECT_EQ(session->GetTrackingMode(), TrackingMode::MultiTarget);
    frame = NextPicture(*session, before, clock);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number, before + 1);

    // Tracker data joins while tracks run.
    session->AddTrackerData(data.string());
    session->LoadTrackerData();
    while (!session->IsTrackerDataLoadCompleted()) {
        session->UpdateTrackingState(clock += 1.0 / 60.0, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(session->LoadErrors().empty());
    EXPECT_EQ(session->Tracker().TargetCount(), 2);

    // Destroy: nothing found with the dropped targets is shown.
    frame = NextPicture(*session, session->LastFrame().number, clock);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(session->TrackPending());
    session->DestroyTracker();
    EXPECT_FALSE(session->TrackPending());
    EXPECT_EQ(session->Tracker().TargetCount(), 0);
    session->StartTracker();
    for (int i = 0; i < 3; ++i) {
        frame = NextPicture(*session, session->LastFrame().number, clock);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->trackables.empty()) << "picture " << frame->number;
    }

    // The session itself goes while its thread tracks.
    session = SessionOn(sequence, true);
    ASSERT_EQ(session->UpdateTrackingState(0.0, {}), nullptr) << "nothing tracked yet";
    ASSERT_TRUE(session->TrackPending());
    session.reset();
}

// A camera whose pictures the tracker cannot read (two channels): tracking them throws.
class UnreadableCamera : public Camera {
public:
    bool Start() override { return running_ = true; }
    void Stop() override { running_ = false; }
    bool IsRunning() const override { return running_; }
    int Width() const override { return 64; }
    int Height() const override { return 48; }
    double NativeFieldOfView() const override { return 60.0; }

protected:
    bool GrabRaw(cv::Mat& frame) override {
        frame = cv::Mat(48, 64, CV_8UC2, cv::Scalar(0, 0));
        return true;
    }

private:
    bool running_ = false;
};

// What a track throws reaches the scene's own frame on the thread too, where the engine reports
// it, instead of ending the process from the tracking thread.
TEST(ArSession, AFailingTrackFailsTheFrameThatTakesItsResult) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "on the thread" : "in the frame");
        ArSession session(std::make_unique<UnreadableCamera>());
        session.SetTrackingThread(own);
        session.StartTracker();
        ASSERT_TRUE(session.StartCamera());
        bool thrown = false;
        for (int i = 0; i < 200 && !thrown; ++i) {
            try {
                session.UpdateTrackingState(i / 30.0, {});
            } catch (const std::exception&) {
                thrown = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(thrown);
    }
}

TEST(ArSession, TheCameraChoosesWhereTheTrackerRuns) {
    ASSERT_TRUE(apptest::HavePlates());
    for (const bool own : {false, true}) {
        SyntheticConfig config;
        config.plates = {test::SmallSet().plates.at(0)};
        auto camera = std::make_unique<PacedCamera>(config);
        camera->ownThread = own;
        ArSession session(std::move(camera));
        EXPECT_EQ(session.TracksOnThread(), own);
        session.SetTrackingThread(!own);
        EXPECT_EQ(session.TracksOnThread(), !own) << "the setting over the camera's choice";
    }
}

} // namespace
} // namespace tracking
