#include "platform/engine/FrameLoop.h"

#include <emscripten/emscripten.h>
#include <memory>

namespace engine {
namespace {

struct Loop {
    FrameLoop::Frame frame;
    std::function<void()> ended;
};

void Tick(void* user) {
    auto* loop = static_cast<Loop*>(user);
    if (loop->frame()) {
        return;
    }
    emscripten_cancel_main_loop();
    // Owned from here on: no later animation frame reaches it.
    std::unique_ptr<Loop> owned(loop);
    if (owned->ended) {
        owned->ended();
    }
}

} // namespace

void FrameLoop::Run(Frame frame, std::function<void()> ended, double /*framesPerSecond*/) {
    auto* loop = new Loop{std::move(frame), std::move(ended)};
    // 0: the browser's animation frames set the pace. The last argument keeps the caller's
    // stack as it is and hands control to the page, so the call does not return.
    emscripten_set_main_loop_arg(&Tick, loop, 0, 1);
}

} // namespace engine
