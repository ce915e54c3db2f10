#pragma once

#include "platform/base/Ref.h"
#include "platform/device/Device.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Vec2.h"

namespace ui {

// One pointer's state as the event system hands it to the controls under it. Positions are
// screen pixels from the bottom-left corner, y up.
struct PointerEventData {
    int pointerId = 0;
    device::PointerButton button = device::PointerButton::Primary;
    Vec2 position;
    Vec2 pressPosition;
    Vec2 delta; // movement since the last event of this pointer
    bool dragging = false;
    bool eligibleForClick = false;
    base::Ref<engine::SceneObject> pressed;     // what took the press
    base::Ref<engine::SceneObject> clickTarget; // what a click on release would reach
    base::Ref<engine::SceneObject> dragTarget;  // what gets the drag, once it starts
};

} // namespace ui
