#pragma once

#include <cstdint>

namespace engine {

// The engine's notion of time, read by components and waits.
struct FrameTime {
    double time = 0.0;       // seconds since start, at the start of this frame
    double deltaTime = 0.0;  // duration of this frame
    std::uint64_t frame = 0; // frames started so far; the first frame is 1
};

// Times are sums of frame durations: compare them with a little slack so that 60 frames of
// 1/60 s reach one second.
inline constexpr double kTimeEpsilon = 1e-9;

} // namespace engine
