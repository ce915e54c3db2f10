#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"
#include "platform/ui/Color.h"

#include <string>

namespace engine {
class Engine;
}

namespace ui {

// The compositor: lays out every root canvas and draws them, lowest sortingOrder first, into
// one RGBA framebuffer the size of the device's screen. That framebuffer is what the window
// shows and what a screenshot saves.
class UiRenderer {
public:
    explicit UiRenderer(engine::Engine& engine) : engine_(engine) {}

    // What is drawn under every canvas (the camera picture draws itself on a canvas).
    Color background = Color::Black();

    void Render();
    const media::Image& Framebuffer() const { return framebuffer_; }
    media::Image& Framebuffer() { return framebuffer_; }
    base::Status Screenshot(const std::string& path) const;

private:
    engine::Engine& engine_;
    media::Image framebuffer_;
};

} // namespace ui
