#pragma once

#include "platform/device/Device.h"

#include <string>
#include <vector>

namespace engine {

// One finger (or the mouse) on the screen, in pixels from the bottom left.
struct Touch {
    enum class Phase { Began, Moved, Stationary, Ended };
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    Phase phase = Phase::Began;
    device::PointerButton button = device::PointerButton::Primary;
};

// The input state of the current frame, made from the device's events at its start.
class Input {
public:
    // Whether the back key (Escape) went down in this frame.
    bool BackKeyDown() const { return backKeyDown_; }
    // The touches on the screen in this frame; one that ended stays for the frame it ended in.
    const std::vector<Touch>& Touches() const { return touches_; }
    const Touch* FindTouch(int id) const;
    // Text typed in this frame.
    const std::string& TypedText() const { return typed_; }
    // This frame's pointer and key events in their order, for the UI's event system (a press
    // and release within one frame is still a click).
    const std::vector<device::DeviceEvent>& Events() const { return events_; }

    // Used by the engine at the start of a frame.
    void BeginFrame(const std::vector<device::DeviceEvent>& events);

private:
    bool backKeyDown_ = false;
    std::vector<Touch> touches_;
    std::string typed_;
    std::vector<device::DeviceEvent> events_;
};

} // namespace engine
