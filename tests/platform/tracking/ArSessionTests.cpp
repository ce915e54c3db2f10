#include "TestPlates.h"
#include "platform/tracking/ArSession.h"
#include "platform/tracking/SyntheticCamera.h"
#include "tests/support/Plates.h"

#include <gtest/gtest.h>
#include <memory>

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
    int Width() const override { return source_.Width(); }
    int Height() const override { return source_.Height(); }
    double NativeFieldOfView() const override { return source_.NativeFieldOfView(); }

    bool waiting = true;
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

} // namespace
} // namespace tracking
