/*
 * Paces the frame callback on the calling thread against a steady clock, sleeping out what is left
 * of each frame's slot.
 */
#include "platform/engine/FrameLoop.h"

#include <chrono>
#include <thread>

namespace engine {

void FrameLoop::Run(Frame frame, std::function<void()> ended, double framesPerSecond) {
    using Clock = std::chrono::steady_clock;
    const auto frameTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / framesPerSecond));
    auto next = Clock::now();
    while (frame()) {
        // Stepping from the last deadline, not from now, keeps small sleep overshoots from adding
        // up.
        next += frameTime;
        const auto now = Clock::now();
        if (next > now) {
            std::this_thread::sleep_for(next - now);
        } else {
            next = now; // running late: do not try to catch up
        }
    }
    if (ended) {
        ended();
    }
}

} // namespace engine
