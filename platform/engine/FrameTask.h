#pragma once

#include "platform/engine/detail/Coroutine.h"
#include "platform/engine/detail/TaskState.h"

#include <cassert>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

// A routine that runs over several frames: a C++20 coroutine that co_awaits the waits below
// or another FrameTask. A FrameTask does nothing until it is started (Component::StartTask)
// or awaited by a running task. Its co_await points are the only places where it can be
// stopped; stopping it, or losing its owner, destroys the whole chain with no further step.
class [[nodiscard]] FrameTask {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle self) const noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::TaskState* state = nullptr;
        std::coroutine_handle<> continuation; // the task awaiting this one

        FrameTask get_return_object() noexcept { return FrameTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept {
            if (state != nullptr) {
                state->error = std::current_exception();
            }
        }
    };

    // Awaiting a task runs it at once, as nested work; the awaiting task goes on when it ends.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) const noexcept {
            child.promise().state = parent.promise().state;
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() const noexcept {}
    };

    FrameTask() = default;
    FrameTask(FrameTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    FrameTask& operator=(FrameTask&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    FrameTask(const FrameTask&) = delete;
    FrameTask& operator=(const FrameTask&) = delete;
    ~FrameTask() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }

    NestedAwaiter operator co_await() && noexcept { return NestedAwaiter{handle_}; }
    NestedAwaiter operator co_await() & noexcept { return NestedAwaiter{handle_}; }

private:
    friend class TaskScheduler;
    explicit FrameTask(Handle handle) : handle_(handle) {}
    void Reset() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    Handle handle_;
};

inline std::coroutine_handle<> FrameTask::FinalAwaiter::await_suspend(Handle self) const noexcept {
    promise_type& promise = self.promise();
    // A failure ends the awaiting tasks too: the scheduler sees the error and ends the chain.
    if (promise.state != nullptr && promise.state->error) {
        promise.state->finished = true;
        return std::noop_coroutine();
    }
    if (promise.continuation) {
        return promise.continuation;
    }
    if (promise.state != nullptr) {
        promise.state->finished = true;
    }
    return std::noop_coroutine();
}

namespace detail {
// Shared by the waits: records the suspended task and what it waits for.
void BeginWait(FrameTask::Handle task, TaskState::Wait wait);
double NowOf(FrameTask::Handle task);
} // namespace detail

// Resumes on the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle task) const {
        detail::BeginWait(task, detail::TaskState::Wait::NextFrame);
    }
    void await_resume() const noexcept {}
};

// Resumes on the first frame whose time is at least `seconds` later than now.
struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle task) const {
        task.promise().state->due = detail::NowOf(task) + seconds;
        detail::BeginWait(task, detail::TaskState::Wait::Seconds);
    }
    void await_resume() const noexcept {}
};

// Resumes at the end of this frame, after every component's OnFrame and the task step.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle task) const {
        detail::BeginWait(task, detail::TaskState::Wait::EndOfFrame);
    }
    void await_resume() const noexcept {}
};

// Goes on at once when the condition already holds, else on the first frame where it does.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(FrameTask::Handle task) {
        task.promise().state->until = std::move(condition);
        detail::BeginWait(task, detail::TaskState::Wait::Until);
    }
    void await_resume() const noexcept {}
};

} // namespace engine
