// A component whose hook or frame task throws is reported once and disabled; the rest of the
// scene runs on.
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "tests/platform/engine/TestComponents.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using engine::FrameTask;

// Throws from the one hook named by `failIn`.
class Thrower : public engine::ComponentOf<Thrower> {
public:
    static constexpr std::string_view kTypeName = "Thrower";
    // Makes Poke known by name, which is how SendMessage finds it.
    static void Describe(engine::TypeBuilder<Thrower>& t) { t.Method("Poke", &Thrower::Poke); }

    // Static, so the test can choose the hook before AddComponent builds the instance and no
    // creation hook is missed.
    static inline std::string failIn;
    // Raised before OnFrame can throw, so the failing call is counted as well.
    int frames = 0;

    void Poke() { Fail("Poke"); }
    // Throws after one wait, so the exception comes from a resumed task and not from OnFirstFrame,
    // which started it.
    FrameTask Task() {
        co_await engine::NextFrame();
        Fail("frame task");
    }

protected:
    void OnCreate() override { Fail("OnCreate"); }
    void OnEnable() override { Fail("OnEnable"); }
    void OnDisable() override { Fail("OnDisable"); }
    void OnFirstFrame() override {
        Fail("OnFirstFrame");
        if (failIn == "frame task") {
            StartTask(Task());
        }
    }
    void OnFrame() override {
        ++frames;
        Fail("OnFrame");
    }
    // The same hook serves pause and resume. The name "resume" matches no case in the table, so
    // the pause side alone can throw.
    void OnAppPause(bool paused) override { Fail(paused ? "OnAppPause" : "resume"); }
    void OnDestroy() override { Fail("OnDestroy"); }

private:
    static void Fail(const std::string& hook) {
        if (hook == failIn) {
            throw std::runtime_error("broken in " + hook);
        }
    }
};

struct HookCase {
    // Compared with the names passed to Fail and also used to begin the expected report, so it
    // must match both exactly.
    std::string hook;
    // What happens after the scene has run a few frames, to reach the hook.
    enum class Reach { Frames, Pause, Message, Deactivate, Destroy } reach;
    // Whether the component still gets frames afterwards (it must not, once it failed, except
    // when it was on its way out anyway).
    bool disabledAfter;
};

void PrintTo(const HookCase& c, std::ostream* out) {
    *out << c.hook;
}

class HookFailure : public testing::TestWithParam<HookCase> {};

TEST_P(HookFailure, IsReportedOnceAndDisablesOnlyThatComponent) {
    const HookCase& c = GetParam();
    Thrower::failIn = c.hook;
    device::HeadlessDevice device;
    // The engine is given the device so that a move to the background reaches the components as a
    // pause.
    engine::Engine e(engine::EngineConfig{{}, nullptr, &device});
    engine::ConsoleCapture console;
    auto& healthy = e.CreateObject("Healthy").AddComponent<enginetest::Recorder>();
    engine::SceneObject& holder = e.CreateObject("Holder");
    engine::SceneObject& broken = e.CreateObject("Broken");
    // With a parent in place, the report has to give the whole path, Holder/Broken, and not just
    // the object's own name.
    broken.SetParent(&holder);
    auto& thrower = broken.AddComponent<Thrower>();
    // Three frames take the component through its creation, first-frame and frame hooks, and let
    // the frame task start in one frame and throw in a later one.
    e.RunFrames(3);

    switch (c.reach) {
    case HookCase::Reach::Frames:
        break;
    case HookCase::Reach::Pause:
        device.MoveToBackground();
        break;
    case HookCase::Reach::Message:
        e.SendMessage(broken, "Poke");
        break;
    case HookCase::Reach::Deactivate:
        broken.SetActive(false);
        break;
    case HookCase::Reach::Destroy:
        e.Destroy(broken);
        break;
    }
    // Taken after the trigger, so the five frames below must add nothing. For OnAppPause the
    // device has so far just queued the event, so the pause must be handled ahead of OnFrame in
    // the next frame.
    const int framesBefore = thrower.frames;
    // Dropping the earlier entries lets the healthy component's OnFrame count come out as exactly
    // 5.
    enginetest::HookLog().clear();
    e.RunFrames(5);

    const std::string expected =
        c.hook + " of Holder/Broken (Thrower) ended with an exception: broken in " + c.hook;
    EXPECT_EQ(console.Count(expected), 1u) << "one report naming the object, type and hook";
    // The wider search must find that same single report, which rules out a second one about
    // another hook or object.
    EXPECT_EQ(console.Count("ended with an exception"), 1u);
    // The destroy case stays out of this block: its component is gone by now, and the reference
    // must not be used.
    if (c.disabledAfter) {
        EXPECT_FALSE(thrower.IsEnabled());
        // Deactivation is left out because an inactive object gets no frames anyway, so its count
        // would prove nothing about the component being disabled.
        if (c.reach == HookCase::Reach::Frames || c.reach == HookCase::Reach::Pause ||
            c.reach == HookCase::Reach::Message) {
            EXPECT_EQ(thrower.frames, framesBefore) << "a disabled component gets no frames";
        }
    }
    // The rest of the scene goes on.
    EXPECT_EQ(std::count(enginetest::HookLog().begin(), enginetest::HookLog().end(), "r:OnFrame"),
              5);
    EXPECT_TRUE(healthy.IsEnabled());
    // The static name outlives this test and would make a Thrower in a later one fail too.
    Thrower::failIn.clear();
}

INSTANTIATE_TEST_SUITE_P(Hooks, HookFailure,
                         testing::Values(HookCase{"OnCreate", HookCase::Reach::Frames, true},
                                         HookCase{"OnEnable", HookCase::Reach::Frames, true},
                                         HookCase{"OnFirstFrame", HookCase::Reach::Frames, true},
                                         HookCase{"OnFrame", HookCase::Reach::Frames, true},
                                         HookCase{"frame task", HookCase::Reach::Frames, true},
                                         HookCase{"OnAppPause", HookCase::Reach::Pause, true},
                                         HookCase{"Poke", HookCase::Reach::Message, true},
                                         HookCase{"OnDisable", HookCase::Reach::Deactivate, true},
                                         HookCase{"OnDestroy", HookCase::Reach::Destroy, false}),
                         [](const testing::TestParamInfo<HookCase>& param) {
                             // Test names may not contain a space, so "frame task" needs a
                             // spelling of its own; the other hook names serve as they are.
                             return param.param.hook == "frame task" ? std::string("FrameTask")
                                                                     : param.param.hook;
                         });

} // namespace
