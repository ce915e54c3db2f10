/*
 * Measures real frames as the time from one call to the next; the first call answers 0.
 */
#include "platform/engine/Clock.h"

#include <algorithm>

namespace engine {

RealClock::RealClock(double maxFrameDuration) : maxFrameDuration_(maxFrameDuration) {}

double RealClock::NextFrameDuration() {
    const auto now = SteadyClock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return 0.0;
    }
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    // With the default limit, a 2 s stall counts as 1/3 s.
    return std::clamp(seconds, 0.0, maxFrameDuration_);
}

} // namespace engine
