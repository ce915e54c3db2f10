#pragma once

#include "platform/engine/detail/Coroutine.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

class Component;
class TaskScheduler;

namespace detail {

// What one started task chain (a task and the tasks it awaits) is waiting for.
struct TaskState {
    enum class Wait { None, NextFrame, Seconds, EndOfFrame, Until };

    TaskScheduler* scheduler = nullptr;
    Component* owner = nullptr;
    std::uint64_t id = 0;

    Wait wait = Wait::None;
    std::uint64_t waitFrame = 0;  // the frame in which the wait began
    double due = 0.0;             // Seconds: the time it ends
    std::function<bool()> until;  // Until: the condition
    std::coroutine_handle<> leaf; // the innermost suspended task, resumed next

    bool running = false;
    bool stopRequested = false;
    bool finished = false;
    std::exception_ptr error;
};

} // namespace detail
} // namespace engine
