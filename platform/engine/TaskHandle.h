#pragma once

#include <cstdint>

namespace engine {

// Names a started frame task so that its owner can stop it; 0 is no task.
struct TaskHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TaskHandle, TaskHandle) = default;
};

} // namespace engine
