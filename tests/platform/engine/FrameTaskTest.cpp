/*
 * Runs coroutine tasks on an engine stepped frame by frame and checks in which frame their steps
 * ran. The task bodies write "what@frame" entries through a Ctx into a log that is compared whole,
 * so a wrong order, a late step and a missing step all show. The bodies also hold an Alive local,
 * whose count must be back at zero once the tasks are gone. They reach the Ctx by raw pointer, so
 * it must stay in place while steps can still run.
 */
#include "platform/engine/FrameTask.h"

#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "tests/platform/engine/TestComponents.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::EndOfFrame;
using engine::FrameTask;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

// Counts live coroutine frames, to catch leaks and double destruction.
struct Alive {
    // A leaked coroutine frame leaves this above 0 and a double destruction drives it below. Tests
    // that check it set it to 0 first, since it is shared by the whole process.
    static inline int count = 0;
    Alive() { ++count; }
    // An implicit copy would skip the increment but still decrement when destroyed, and so upset
    // the count.
    Alive(const Alive&) = delete;
    ~Alive() { --count; }
};

using Log = std::vector<std::string>;

struct Ctx {
    engine::Engine* engine;
    Log* log;
    engine::Component* owner;
    // Filled in when StartTask returns. The first step runs inside StartTask, so a body may read
    // this only after its first wait.
    engine::TaskHandle handle;
};

// The frame number is 0 until the first RunFrames, so a task resumed in the first frame logs "@1".
std::string At(const Ctx& c, const std::string& what) {
    return what + "@" + std::to_string(c.engine->Time().frame);
}

// Waits once per step, so n steps end n frames after the start: two steps begun at frame 0 log
// step0@0, step1@1 and end@2.
FrameTask Steps(Ctx* c, int steps) {
    Alive alive;
    for (int i = 0; i < steps; ++i) {
        c->log->push_back(At(*c, "step" + std::to_string(i)));
        co_await NextFrame();
    }
    c->log->push_back(At(*c, "end"));
}

FrameTask Seconds(Ctx* c, double seconds) {
    Alive alive;
    c->log->push_back(At(*c, "wait"));
    co_await WaitSeconds(seconds);
    c->log->push_back(At(*c, "done"));
}

// With `fail` set it throws after its first wait, so the exception comes out of a resumed step and
// not out of the start.
FrameTask Child(Ctx* c, bool fail) {
    Alive alive;
    c->log->push_back(At(*c, "child-start"));
    co_await NextFrame();
    c->log->push_back(At(*c, "child-mid"));
    if (fail) {
        throw std::runtime_error("child broke");
    }
    co_await NextFrame();
    c->log->push_back(At(*c, "child-end"));
}

FrameTask Parent(Ctx* c, bool fail) {
    Alive alive;
    c->log->push_back(At(*c, "parent-start"));
    // The child's first step runs in this same frame, and the parent goes on in the frame the
    // child ends. If the child throws, nothing after this line runs.
    co_await Child(c, fail);
    c->log->push_back(At(*c, "parent-after-child"));
    co_await NextFrame();
    c->log->push_back(At(*c, "parent-end"));
}

FrameTask EndOfFrameTask(Ctx* c) {
    Alive alive;
    co_await EndOfFrame();
    c->log->push_back(At(*c, "eof"));
    // This wait begins inside the end phase of frame 1 and must last until the end of frame 2;
    // finishing at once would log eof@1 twice.
    co_await EndOfFrame();
    c->log->push_back(At(*c, "eof"));
}

// The condition is taken by value and moved into the wait, so it survives the caller's temporary
// lambda. Whatever the lambda refers to must still outlive the wait.
FrameTask UntilTask(Ctx* c, std::function<bool()> condition) {
    Alive alive;
    co_await WaitUntil(std::move(condition));
    c->log->push_back(At(*c, "until"));
}

FrameTask StopsItself(Ctx* c) {
    Alive alive;
    c->log->push_back(At(*c, "a"));
    co_await NextFrame();
    // The stop comes from inside the running step. Destroying the coroutine frame here would take
    // it from under the code still executing, so the task may end no earlier than its next wait.
    c->owner->StopTask(c->handle);
    c->log->push_back(At(*c, "b")); // the step goes on to its next wait
    co_await NextFrame();
    c->log->push_back(At(*c, "never"));
}

struct TaskCase {
    const char* name;
    // Builds the task inside the test, because the table exists before any engine or Ctx does.
    std::function<FrameTask(Ctx*)> make;
    int frames;
    // Runs after the given frame (0: right after the start).
    int actionFrame;
    // Null when nothing is to happen; such rows also give frame -1, which the loop does not reach.
    std::function<void(Ctx&, engine::SceneObject&)> action;
    Log expected;
    bool expectError = false;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the case.
void PrintTo(const TaskCase& tc, std::ostream* os) {
    *os << tc.name;
}

class FrameTaskTable : public testing::TestWithParam<TaskCase> {};

TEST_P(FrameTaskTable, RunsAsExpected) {
    const TaskCase& tc = GetParam();
    Alive::count = 0;
    engine::Engine e(engine::EngineConfig{});
    engine::ConsoleCapture console;
    auto& object = e.CreateObject("Owner");
    auto& owner = object.AddComponent<enginetest::Recorder>();
    Log log;
    Ctx ctx{&e, &log, &owner, {}};
    ctx.handle = owner.StartTask(tc.make(&ctx));
    if (tc.actionFrame == 0 && tc.action) {
        tc.action(ctx, object);
    }
    for (int frame = 1; frame <= tc.frames; ++frame) {
        // Fixed steps of 1/60 s make waits countable in frames: 1.0 s is 60 frames and 0.25 s is
        // 15.
        e.RunFrames(1, 1.0 / 60.0);
        if (frame == tc.actionFrame && tc.action) {
            tc.action(ctx, object);
        }
    }
    e.RunFrames(3); // let destruction settle
    EXPECT_EQ(log, tc.expected) << tc.name;
    EXPECT_EQ(e.Tasks().RunningCount(), 0u) << tc.name;
    EXPECT_EQ(console.Contains(engine::LogLevel::Error, "child broke"), tc.expectError) << tc.name;
    if (tc.expectError) {
        EXPECT_TRUE(console.Contains("Owner (Recorder)")) << tc.name << ": the owner is named";
    }
    EXPECT_EQ(Alive::count, 0) << tc.name << ": every coroutine frame is destroyed once";
}

// The handle belongs to the outer task, so stopping a nested chain through it must take the child
// along too.
void StopTask(Ctx& c, engine::SceneObject&) {
    c.owner->StopTask(c.handle);
}
void DestroyOwner(Ctx& c, engine::SceneObject& o) {
    c.engine->Destroy(o);
}
void Deactivate(Ctx&, engine::SceneObject& o) {
    o.SetActive(false);
}

// Rows with an action have logs that break off. DestroyOwner, for instance, runs after frame 10 of
// a 0.5 s wait that would have ended on frame 30, so wait@0 is all that remains.
INSTANTIATE_TEST_SUITE_P(
    Engine, FrameTaskTable,
    testing::Values(TaskCase{"first step runs at once, then one step a frame",
                             [](Ctx* c) { return Steps(c, 2); },
                             4,
                             -1,
                             nullptr,
                             {"step0@0", "step1@1", "end@2"}},
                    TaskCase{"one second at 1/60 s ends on frame 60",
                             [](Ctx* c) { return Seconds(c, 1.0); },
                             70,
                             -1,
                             nullptr,
                             {"wait@0", "done@60"}},
                    TaskCase{"a quarter second ends on frame 15",
                             [](Ctx* c) { return Seconds(c, 0.25); },
                             20,
                             -1,
                             nullptr,
                             {"wait@0", "done@15"}},
                    TaskCase{"nested chain: the parent goes on in the frame the child ends",
                             [](Ctx* c) { return Parent(c, false); },
                             5,
                             -1,
                             nullptr,
                             {"parent-start@0", "child-start@0", "child-mid@1", "child-end@2",
                              "parent-after-child@2", "parent-end@3"}},
                    TaskCase{"stop in the middle of a nested chain: no further step",
                             [](Ctx* c) { return Parent(c, false); },
                             5,
                             1,
                             StopTask,
                             {"parent-start@0", "child-start@0", "child-mid@1"}},
                    TaskCase{"owner destroyed mid-wait",
                             [](Ctx* c) { return Seconds(c, 0.5); },
                             40,
                             10,
                             DestroyOwner,
                             {"wait@0"}},
                    TaskCase{"owner deactivated mid-chain",
                             [](Ctx* c) { return Parent(c, false); },
                             5,
                             1,
                             Deactivate,
                             {"parent-start@0", "child-start@0", "child-mid@1"}},
                    TaskCase{"exception in a nested task ends it and its parent",
                             [](Ctx* c) { return Parent(c, true); },
                             5,
                             -1,
                             nullptr,
                             {"parent-start@0", "child-start@0", "child-mid@1"},
                             true},
                    TaskCase{"end of frame resumes in the same frame, again in the next",
                             [](Ctx* c) { return EndOfFrameTask(c); },
                             3,
                             -1,
                             nullptr,
                             {"eof@1", "eof@2"}},
                    TaskCase{"stopped from its own step ends at its next wait",
                             [](Ctx* c) { return StopsItself(c); },
                             4,
                             -1,
                             nullptr,
                             {"a@0", "b@1"}}),
    [](const testing::TestParamInfo<TaskCase>& param) {
        // googletest allows no spaces in test names, so the index stands in for the sentence;
        // failure messages still print it.
        return "Case" + std::to_string(param.index);
    });

TEST(FrameTask, ReturnedTaskRunsNothingUntilStarted) {
    Alive::count = 0;
    engine::Engine e(engine::EngineConfig{});
    auto& owner = e.CreateObject("Owner").AddComponent<enginetest::Recorder>();
    Log log;
    Ctx ctx{&e, &log, &owner, {}};
    {
        FrameTask task = Steps(&ctx, 1);
        // Moves the frame counter to 2 before the start, so the first entry reads step0@2 and
        // proves that the body ran at StartTask, not when the task was made.
        e.RunFrames(2);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(Alive::count, 0) << "the body has not started, so no local exists yet";
        owner.StartTask(std::move(task));
        EXPECT_EQ(log, Log{"step0@2"});
    }
    e.RunFrames(1);
    EXPECT_EQ(log, (Log{"step0@2", "end@3"}));
}

TEST(FrameTask, WaitUntilGoesOnInTheFrameTheConditionHolds) {
    engine::Engine e(engine::EngineConfig{});
    auto& owner = e.CreateObject("Owner").AddComponent<enginetest::Recorder>();
    Log log;
    Ctx ctx{&e, &log, &owner, {}};
    bool ready = false;
    owner.StartTask(UntilTask(&ctx, [&] { return ready; }));
    // Three frames test the condition and find it false. Once it is set, frame 4 both tests it and
    // resumes the task, hence until@4.
    e.RunFrames(3);
    EXPECT_TRUE(log.empty());
    ready = true;
    e.RunFrames(1);
    EXPECT_EQ(log, Log{"until@4"});

    // A condition that already holds does not wait at all.
    log.clear();
    owner.StartTask(UntilTask(&ctx, [] { return true; }));
    // The entry is there as soon as StartTask returns, still with frame 4, because no frame has
    // run since.
    EXPECT_EQ(log, Log{"until@4"});
}

TEST(FrameTask, AnExceptionLeavesOtherTasksAndTheEngineRunning) {
    engine::Engine e(engine::EngineConfig{});
    engine::ConsoleCapture console;
    auto& owner = e.CreateObject("Owner").AddComponent<enginetest::Recorder>();
    Log failing;
    Log healthy;
    Ctx bad{&e, &failing, &owner, {}};
    Ctx good{&e, &healthy, &owner, {}};
    owner.StartTask(Parent(&bad, true));
    // Both tasks have the same owner. The first fails in frame 1, and this one must still reach
    // end@3.
    owner.StartTask(Steps(&good, 3));
    e.RunFrames(5);
    EXPECT_EQ(healthy, (Log{"step0@0", "step1@1", "step2@2", "end@3"}));
    EXPECT_EQ(console.Count("ended with an exception: child broke"), 1u);
}

TEST(FrameTask, DestroyingAnOwnerEndsAllItsTasksAndNoOthers) {
    Alive::count = 0;
    engine::Engine e(engine::EngineConfig{});
    auto& object = e.CreateObject("Owner");
    auto& owner = object.AddComponent<enginetest::Recorder>();
    auto& other = e.CreateObject("Other").AddComponent<enginetest::Recorder>();
    Log log;
    Ctx ctx{&e, &log, &owner, {}};
    Ctx otherCtx{&e, &log, &other, {}};
    for (int i = 0; i < 3; ++i) {
        // Ten seconds keeps the tasks waiting well past the single frame below, so the drop from 6
        // to 3 comes from the destruction alone.
        owner.StartTask(Seconds(&ctx, 10.0));
        other.StartTask(Seconds(&otherCtx, 10.0));
    }
    EXPECT_EQ(Alive::count, 6);
    e.Destroy(object);
    e.RunFrames(1);
    EXPECT_EQ(Alive::count, 3);
    EXPECT_EQ(e.Tasks().RunningCount(), 3u);
}

TEST(FrameTask, TasksCannotStartOnAnInactiveObject) {
    engine::Engine e(engine::EngineConfig{});
    auto& object = e.CreateObject("Owner");
    auto& owner = object.AddComponent<enginetest::Recorder>();
    object.SetActive(false);
    Log log;
    Ctx ctx{&e, &log, &owner, {}};
    // The refused start gives a handle that tests false, and the first step, which otherwise runs
    // at once, does not run.
    EXPECT_FALSE(owner.StartTask(Steps(&ctx, 1)));
    EXPECT_TRUE(log.empty());
}

} // namespace
