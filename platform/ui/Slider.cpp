/*
 * Maps a pointer position to a value and the value to anchors on the fill and handle. Pointer
 * events go through SetFromPointer and SetNormalizedValue to SetValue, which clamps, redraws and
 * notifies. The anchors are fractions of each part's parent rectangle, so the parts follow a
 * resize without further work here.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Slider::Describe(engine::TypeBuilder<Slider>& t) {
    t.Field("direction", &Slider::direction);
    t.Field("minValue", &Slider::minValue);
    t.Field("maxValue", &Slider::maxValue);
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    t.Field("value", &Slider::value);
    t.Field("fillRect", &Slider::fillRect);
    t.Field("handleRect", &Slider::handleRect);
    t.Field("onValueChanged", &Slider::onValueChanged);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // The stored value may lie outside the range, so it is corrected here, without an event.
    value = Clamp(value);
    UpdateVisuals();
}

float Slider::Clamp(float v) const {
    // std::clamp needs its bounds in order; sorting them allows a range that runs downwards, such
    // as 10 to 0.
    const float low = std::min(minValue, maxValue);
    const float high = std::max(minValue, maxValue);
    v = std::clamp(v, low, high);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValueWithoutNotify(float v) {
    value = Clamp(v);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    const float next = Clamp(v);
    // Compared after clamping and rounding, so with whole numbers a drag from 3 to 3.2 raises no
    // event.
    if (next == value) {
        return;
    }
    value = next;
    UpdateVisuals();
    onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero. A downward range works: 7.5 between 10 and 0 gives
    // 0.25.
    if (maxValue == minValue) {
        return 0.0f;
    }
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float normalized) {
    SetValue(minValue + (maxValue - minValue) * std::clamp(normalized, 0.0f, 1.0f));
}

void Slider::UpdateVisuals() {
    const float n = NormalizedValue();
    const bool vertical =
        direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reversed =
        direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    // The fill covers its parent across the slider and runs from the starting end to the value: at
    // 0.25 it spans 0 to 0.25, or 0.75 to 1 when reversed.
    if (RectTransform* fill = fillRect.Get()) {
        Vec2 lo{0.0f, 0.0f};
        Vec2 hi{1.0f, 1.0f};
        float& start = vertical ? lo.y : lo.x;
        float& end = vertical ? hi.y : hi.x;
        if (reversed) {
            start = 1.0f - n;
        } else {
            end = n;
        }
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.Get()) {
        // Both anchors meet at the value along the slider, so the handle's length there comes from
        // its own sizeDelta.
        const float at = reversed ? 1.0f - n : n;
        Vec2 lo{0.0f, 0.0f};
        Vec2 hi{1.0f, 1.0f};
        (vertical ? lo.y : lo.x) = at;
        (vertical ? hi.y : hi.x) = at;
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

void Slider::SetFromPointer(Vec2 screenPoint) {
    RectTransform* area = Object().GetComponent<RectTransform>();
    if (area == nullptr) {
        return;
    }
    const auto inverse = area->LocalToScreen().Inverse();
    if (!inverse) {
        return;
    }
    const Vec2 local = inverse->Apply(screenPoint);
    const Rect r = area->LocalRect();
    const bool vertical =
        direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const float span = vertical ? r.height : r.width;
    if (span <= 0.0f) {
        return;
    }
    // Measured from the lower or left edge: in a width of 200 with a centred pivot, r.x is -100,
    // so a local x of -50 gives 0.25, or 0.75 from right to left. Points beyond the ends are
    // clamped by SetNormalizedValue.
    float n = vertical ? (local.y - r.y) / span : (local.x - r.x) / span;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) {
        n = 1.0f - n;
    }
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& event) {
    // The base class records the press and tints first; the value then jumps to the pressed point.
    Selectable::OnPointerDown(event);
    if (IsInteractable() && event.button == device::PointerButton::Primary) {
        SetFromPointer(event.position);
    }
}

void Slider::OnBeginDrag(PointerEventData& event) {
    if (IsInteractable()) {
        SetFromPointer(event.position);
    }
}

void Slider::OnDrag(PointerEventData& event) {
    if (IsInteractable() && event.button == device::PointerButton::Primary) {
        SetFromPointer(event.position);
    }
}

} // namespace ui
