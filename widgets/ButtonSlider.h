#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"
#include "widgets/Swipe.h"

#include <functional>

// A control that reports a click, or a swipe in one of four directions: a release at least
// mobileMinSwipeLength pixels from the press, within 30 degrees of an axis. A swipe that
// reaches the minimum length is not also a click.
class ButtonSlider : public engine::ComponentOf<ButtonSlider, ui::Selectable>,
                     public ui::IPointerClickHandler {
public:
    static constexpr std::string_view kTypeName = "ButtonSlider";
    static void Describe(engine::TypeBuilder<ButtonSlider>& t) {
        t.Field("onClick", &ButtonSlider::onClick);
        t.Field("mobileMinSwipeLength", &ButtonSlider::mobileMinSwipeLength);
    }

    engine::Event<> onClick;
    std::function<void(Swipe)> onSwipe;
    float mobileMinSwipeLength = 50.0f;

    // Screen pixels from the bottom-left corner, y up.
    ui::Vec2 firstPressPos;
    ui::Vec2 secondPressPos;
    ui::Vec2 currentSwipe;
    Swipe swipeDirection = Swipe::None;

    bool Pressed() const { return pressed_; }
    bool Swiped() const { return swiped_; }

    void OnPointerDown(ui::PointerEventData& event) override;
    void OnPointerUp(ui::PointerEventData& event) override;
    void OnPointerClick(ui::PointerEventData& event) override;

    // The direction of a movement of unit length; None when it is within no axis's 30 degrees.
    static Swipe DirectionOf(ui::Vec2 unit);

private:
    bool pressed_ = false;
    bool swiped_ = false;
};
