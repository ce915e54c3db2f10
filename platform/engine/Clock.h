#pragma once

#include <chrono>

namespace engine {

// Where frame durations come from: real time in the app, a manual clock in tests.
class Clock {
public:
    virtual ~Clock() = default;
    // Called once at the start of every frame; answers that frame's duration in seconds.
    virtual double NextFrameDuration() = 0;
};

// Wall-clock frames. A frame that took very long (a breakpoint, a blocking call) counts as
// at most `maxFrameDuration`, so timers do not jump past whole states at once.
class RealClock : public Clock {
public:
    explicit RealClock(double maxFrameDuration = 1.0 / 3.0);
    double NextFrameDuration() override;

private:
    using SteadyClock = std::chrono::steady_clock;
    double maxFrameDuration_;
    SteadyClock::time_point last_;
    bool started_ = false;
};

// Every frame lasts exactly the duration set, so a test can say "180 frames of 1/60 s".
class ManualClock : public Clock {
public:
    explicit ManualClock(double frameDuration = 1.0 / 60.0) : frameDuration_(frameDuration) {}
    void SetFrameDuration(double seconds) { frameDuration_ = seconds; }
    double FrameDuration() const { return frameDuration_; }
    double NextFrameDuration() override { return frameDuration_; }

private:
    double frameDuration_;
};

} // namespace engine
