#include "widgets/ButtonSlider.h"

#include "platform/engine/Console.h"

#include <cmath>
#include <string>

Swipe ButtonSlider::DirectionOf(ui::Vec2 unit) {
    const bool nearVertical = -0.5f < unit.x && unit.x < 0.5f;
    const bool nearHorizontal = -0.5f < unit.y && unit.y < 0.5f;
    if (unit.y > 0.0f && nearVertical) {
        return Swipe::Up;
    }
    if (unit.y < 0.0f && nearVertical) {
        return Swipe::Down;
    }
    if (nearHorizontal && unit.x < 0.0f) {
        return Swipe::Left;
    }
    if (nearHorizontal && unit.x > 0.0f) {
        return Swipe::Right;
    }
    return Swipe::None;
}

// The event's position is that of the pointer making the press or release: on a phone it is
// the first touch, and it stays right when both arrive within one frame.
void ButtonSlider::OnPointerDown(ui::PointerEventData& event) {
    Selectable::OnPointerDown(event);
    pressed_ = true;
    swiped_ = false;
    firstPressPos = event.position;
    swipeDirection = Swipe::None;
}

void ButtonSlider::OnPointerUp(ui::PointerEventData& event) {
    Selectable::OnPointerUp(event);
    pressed_ = false;
    secondPressPos = event.position;
    currentSwipe = secondPressPos - firstPressPos;
    const float length = std::hypot(currentSwipe.x, currentSwipe.y);
    // A movement of no length has no direction, whatever the minimum length is set to.
    if (length < mobileMinSwipeLength || length == 0.0f) {
        swipeDirection = Swipe::None;
        return;
    }
    swiped_ = true;
    swipeDirection = DirectionOf({currentSwipe.x / length, currentSwipe.y / length});
    if (onSwipe) {
        onSwipe(swipeDirection);
    }
    engine::Console::Log(std::string(SwipeName(swipeDirection)));
}

void ButtonSlider::OnPointerClick(ui::PointerEventData& /*event*/) {
    // The event system calls this after the release, which has just said whether it swiped.
    if (!swiped_) {
        onClick.Invoke();
    }
}
