#pragma once

#include "platform/engine/FrameTask.h"
#include "platform/engine/FrameTime.h"
#include "platform/engine/TaskHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Component;

// Owns the running frame tasks and resumes each when its wait is over.
class TaskScheduler {
public:
    explicit TaskScheduler(const FrameTime& time) : time_(time) {}
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;
    ~TaskScheduler();

    // Runs the task at once up to its first wait. A task that ends there is not kept.
    TaskHandle Start(Component& owner, FrameTask task);
    void Stop(TaskHandle handle);
    void StopAll(const Component& owner);
    bool IsRunning(TaskHandle handle) const;

    // The frame's task step: tasks waiting for the next frame, for a time or a condition.
    void ResumeDue();
    // The end of the frame: tasks waiting for it.
    void ResumeEndOfFrame();

    std::size_t RunningCount() const;
    const FrameTime& Time() const { return time_; }

private:
    struct Entry {
        std::unique_ptr<detail::TaskState> state;
        FrameTask task;
        bool dead = false;
    };

    bool IsDue(const detail::TaskState& state) const;
    void Resume(Entry& entry);
    void AfterStep(Entry& entry);
    void Kill(Entry& entry);
    void Sweep();

    const FrameTime& time_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t lastId_ = 0;
    int busy_ = 0; // inside a step or a resume loop: entries are swept afterwards
    bool needsSweep_ = false;
};

} // namespace engine
