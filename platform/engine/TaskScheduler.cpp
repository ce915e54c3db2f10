/*
 * Runs coroutines as frame tasks owned by components. Start runs the first step at once; ResumeDue
 * and ResumeEndOfFrame run later ones, and each step passes through Resume and AfterStep, which
 * retires a task that finished, failed or was asked to stop. Kill destroys the coroutine but
 * leaves a dead entry behind, and Sweep erases it only when busy_ is back to 0, so loops over
 * entries_ do not lose elements under them.
 */
#include "platform/engine/TaskScheduler.h"

#include "platform/engine/Component.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <exception>
#include <string>

namespace engine {

namespace detail {

void BeginWait(FrameTask::Handle task, TaskState::Wait wait) {
    TaskState* state = task.promise().state;
    assert(state != nullptr && "a wait was awaited outside a started frame task");
    // With nested tasks, the one that waits is the innermost. Resume must continue there and not
    // at the outermost task.
    state->leaf = task;
    state->wait = wait;
    state->waitFrame = state->scheduler->Time().frame;
}

double NowOf(FrameTask::Handle task) {
    TaskState* state = task.promise().state;
    assert(state != nullptr && "a wait was awaited outside a started frame task");
    return state->scheduler->Time().time;
}

} // namespace detail

namespace {

std::string DescribeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

TaskScheduler::~TaskScheduler() {
    // The coroutines are destroyed while the entries and their states still exist.
    for (auto& entry : entries_) {
        entry->task = FrameTask();
    }
}

TaskHandle TaskScheduler::Start(Component& owner, FrameTask task) {
    // An empty or already finished task gets the zero handle and no entry.
    if (!task.Valid() || task.Done()) {
        return {};
    }
    auto entry = std::make_unique<Entry>();
    entry->state = std::make_unique<detail::TaskState>();
    entry->state->scheduler = this;
    entry->state->owner = &owner;
    entry->state->id = ++lastId_;
    entry->state->leaf = task.handle_;
    // The state must be linked before the first step, because a wait inside that step looks it up
    // through the promise.
    task.handle_.promise().state = entry->state.get();
    entry->task = std::move(task);
    Entry& ref = *entry;
    entries_.push_back(std::move(entry));
    ++owner.runningTasks_;
    // Copied before the step: a task that finishes in it may be swept right away, leaving ref
    // dangling.
    const TaskHandle handle{ref.state->id};
    Resume(ref);
    return handle;
}

void TaskScheduler::Stop(TaskHandle handle) {
    for (auto& entry : entries_) {
        if (!entry->dead && entry->state->id == handle.id) {
            Kill(*entry);
            // Kill may have erased from entries_, so the loop cannot go on.
            return;
        }
    }
}

void TaskScheduler::StopAll(const Component& owner) {
    if (owner.runningTasks_ == 0) {
        return;
    }
    // Holding busy_ keeps the Sweep inside Kill from erasing entries during this loop.
    ++busy_;
    for (auto& entry : entries_) {
        if (!entry->dead && entry->state->owner == &owner) {
            Kill(*entry);
        }
    }
    --busy_;
    Sweep();
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
        return !e->dead && !e->state->stopRequested && e->state->id == handle.id;
    });
}

// Still counts a task that stopped itself in its current step, although IsRunning already answers
// false for it.
std::size_t TaskScheduler::RunningCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->dead; }));
}

bool TaskScheduler::IsDue(const detail::TaskState& state) const {
    using Wait = detail::TaskState::Wait;
    // A wait that began in this frame never ends in it.
    if (state.waitFrame >= time_.frame) {
        return false;
    }
    // A NextFrame wait begun in frame 10 fails the test above in frame 10 and is due in frame 11.
    // For Seconds, the epsilon accepts a clock that falls just short of the due time through
    // rounding. EndOfFrame waits belong to ResumeEndOfFrame.
    switch (state.wait) {
    case Wait::NextFrame:
        return true;
    case Wait::Seconds:
        return time_.time + kTimeEpsilon >= state.due;
    case Wait::Until:
        return state.until();
    case Wait::EndOfFrame:
    case Wait::None:
        return false;
    }
    return false;
}

void TaskScheduler::ResumeDue() {
    // Tasks started during this step already ran their first step.
    ++busy_;
    const std::size_t count = entries_.size();
    // Uses an index because a step may start tasks and make the vector reallocate. Nothing is
    // erased while busy_ is raised, so positions below count stay valid.
    for (std::size_t i = 0; i < count; ++i) {
        Entry& entry = *entries_[i];
        if (!entry.dead && IsDue(*entry.state)) {
            Resume(entry);
        }
    }
    --busy_;
    Sweep();
}

void TaskScheduler::ResumeEndOfFrame() {
    using Wait = detail::TaskState::Wait;
    ++busy_;
    // Collected first, since steps may append to entries_. The condition is tested again before
    // each resume because an earlier task may have stopped a later one.
    std::vector<Entry*> waiting;
    for (auto& entry : entries_) {
        if (!entry->dead && entry->state->wait == Wait::EndOfFrame) {
            waiting.push_back(entry.get());
        }
    }
    for (Entry* entry : waiting) {
        // A task that waits for the end of the frame again waits for the next one.
        if (!entry->dead && entry->state->wait == Wait::EndOfFrame) {
            entry->state->wait = Wait::None;
            Resume(*entry);
        }
    }
    --busy_;
    Sweep();
}

void TaskScheduler::Resume(Entry& entry) {
    detail::TaskState& state = *entry.state;
    state.wait = detail::TaskState::Wait::None;
    state.until = nullptr;
    // While this is set, Kill only records a stop request: a coroutine must not be destroyed in
    // the middle of its own step.
    state.running = true;
    ++busy_;
    std::coroutine_handle<> leaf = state.leaf;
    leaf.resume();
    --busy_;
    state.running = false;
    // busy_ is lowered first so that a finished task can be swept here. The entry may be gone
    // after this call.
    AfterStep(entry);
}

void TaskScheduler::AfterStep(Entry& entry) {
    detail::TaskState& state = *entry.state;
    if (state.error) {
        // Owner and error text are saved before Kill, which clears the owner and may free the
        // state. The owner is already null if the task was stopped during the step that threw.
        Component* owner = state.owner;
        const std::string what = DescribeError(state.error);
        Kill(entry);
        if (owner != nullptr) {
            Engine::ReportFailure(*owner, "frame task", what);
        } else {
            Console::Error("frame task of no owner ended with an exception: " + what);
        }
    } else if (state.finished || state.stopRequested) {
        Kill(entry);
    }
}

void TaskScheduler::Kill(Entry& entry) {
    if (entry.dead) {
        return;
    }
    // From here on the task no longer counts as its owner's, which may be gone next.
    if (entry.state->owner != nullptr) {
        --entry.state->owner->runningTasks_;
        entry.state->owner = nullptr;
    }
    if (entry.state->running) {
        // Stopped from inside its own step: it ends at its next wait.
        entry.state->stopRequested = true;
        return;
    }
    // Set before the coroutine is destroyed, because destructors of its locals may call back into
    // the scheduler and must find this task already dead.
    entry.dead = true;
    // Destroying the outermost frame destroys the nested tasks it awaits.
    FrameTask finished = std::move(entry.task);
    finished = FrameTask();
    needsSweep_ = true;
    Sweep();
}

void TaskScheduler::Sweep() {
    if (!needsSweep_ || busy_ > 0) {
        return;
    }
    needsSweep_ = false;
    std::erase_if(entries_, [](const auto& e) { return e->dead; });
}

} // namespace engine
