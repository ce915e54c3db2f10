/*
 * Folds one frame's device events into the touch list, back key flag and typed text that the
 * getters report. Touches carry over between calls while the rest is rebuilt, so BeginFrame has to
 * run once per frame, before anything reads the input.
 */
#include "platform/engine/Input.h"

#include <algorithm>

namespace engine {

const Touch* Input::FindTouch(int id) const {
    for (const Touch& touch : touches_) {
        if (touch.id == id) {
            return &touch;
        }
    }
    return nullptr;
}

void Input::BeginFrame(const std::vector<device::DeviceEvent>& events) {
    using Kind = device::DeviceEvent::Kind;
    backKeyDown_ = false;
    typed_.clear();
    events_ = events;
    // Must come before the loop below, which would turn an ended touch Stationary and keep it.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
    for (Touch& touch : touches_) {
        touch.phase = Touch::Phase::Stationary;
    }
    for (const device::DeviceEvent& event : events) {
        switch (event.kind) {
        case Kind::BackKey:
            backKeyDown_ = true;
            break;
        case Kind::Text:
            typed_ += event.text;
            break;
        case Kind::PointerDown: {
            Touch touch;
            touch.id = event.pointerId;
            touch.x = touch.startX = event.x;
            touch.y = touch.startY = event.y;
            touch.button = event.button;
            // A new press replaces a touch with the same id, so FindTouch has at most one match.
            std::erase_if(touches_, [&](const Touch& t) { return t.id == touch.id; });
            touches_.push_back(touch);
            break;
        }
        case Kind::PointerMove:
        case Kind::PointerUp:
            for (Touch& touch : touches_) {
                if (touch.id == event.pointerId) {
                    touch.x = event.x;
                    touch.y = event.y;
                    // Began outlasts moves in its own frame: down at x 10, then a move to 15,
                    // leaves x 15, startX 10 and phase Began.
                    if (event.kind == Kind::PointerUp) {
                        touch.phase = Touch::Phase::Ended;
                    } else if (touch.phase != Touch::Phase::Began) {
                        touch.phase = Touch::Phase::Moved;
                    }
                }
            }
            break;
        default:
            break;
        }
    }
}

} // namespace engine
