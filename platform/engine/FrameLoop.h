#pragma once

#include <functional>

namespace engine {

// Drives the app's frames at the display's pace. The per-frame work is the caller's one
// function, so the desktop loop and the browser's animation frames run the same frame.
class FrameLoop {
public:
    // Answers whether to go on.
    using Frame = std::function<bool()>;

    FrameLoop() = delete;

    // Calls `frame` once per frame until it answers false, then `ended` once.
    // Desktop: on the calling thread, a frame every 1/framesPerSecond (a late frame does not
    // try to catch up); returns after `ended`.
    // Browser: on the browser's animation frames, and never returns: the page's event loop
    // takes over, and the caller's locals stay alive for the frames to use.
    static void Run(Frame frame, std::function<void()> ended, double framesPerSecond);
};

} // namespace engine
