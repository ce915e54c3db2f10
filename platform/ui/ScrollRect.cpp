/*
 * Moves the content by changing its anchoredPosition, from drags or from the glide that follows.
 * OnDrag converts the pointer's movement to viewport units, MoveContent applies it, Clamp pulls
 * the content back to the viewport's edges, and then listeners are told. OnDrag also records
 * velocity_, which OnFrame spends and decays once dragging_ is false.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace ui {

void ScrollRect::Describe(engine::TypeBuilder<ScrollRect>& t) {
    t.Field("content", &ScrollRect::content);
    t.Field("viewport", &ScrollRect::viewport);
    t.Field("horizontal", &ScrollRect::horizontal);
    t.Field("vertical", &ScrollRect::vertical);
    t.Field("inertia", &ScrollRect::inertia);
    t.Field("decelerationRate", &ScrollRect::decelerationRate);
    t.Field("onValueChanged", &ScrollRect::onValueChanged);
}

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* view = viewport.Get()) {
        return view;
    }
    return Object().GetComponent<RectTransform>();
}

// Measures both rectangles in the viewport's space by taking the content's corners through screen
// pixels, so the content need not be a direct child of the viewport. Rotated content yields its
// enclosing box. On false, the outputs must not be used.
bool ScrollRect::ContentBounds(Bounds& c, Bounds& v) const {
    RectTransform* view = ViewRect();
    RectTransform* inner = content.Get();
    if (view == nullptr || inner == nullptr) {
        return false;
    }
    const auto toView = view->LocalToScreen().Inverse();
    if (!toView) {
        return false;
    }
    const Rect vr = view->LocalRect();
    v = {vr.y, vr.y + vr.height, vr.x, vr.x + vr.width};
    // Starts inside out, so the first corner replaces all four edges.
    c = {1e30f, -1e30f, 1e30f, -1e30f};
    for (Vec2 corner : inner->ScreenCorners()) {
        const Vec2 p = toView->Apply(corner);
        c.bottom = std::min(c.bottom, p.y);
        c.top = std::max(c.top, p.y);
        c.left = std::min(c.left, p.x);
        c.right = std::max(c.right, p.x);
    }
    return true;
}

Vec2 ScrollRect::ScreenDeltaToLocal(Vec2 screenPoint, Vec2 screenDelta) const {
    RectTransform* view = ViewRect();
    if (view == nullptr) {
        return {};
    }
    const auto toView = view->LocalToScreen().Inverse();
    if (!toView) {
        return {};
    }
    // Subtracting two converted points cancels the translation and leaves only scale and rotation:
    // at 2 pixels per unit, a drag of 10 pixels gives 5 units.
    return toView->Apply(screenPoint) - toView->Apply(screenPoint - screenDelta);
}

void ScrollRect::MoveContent(Vec2 delta) {
    RectTransform* inner = content.Get();
    if (inner == nullptr) {
        return;
    }
    if (!horizontal) {
        delta.x = 0.0f;
    }
    if (!vertical) {
        delta.y = 0.0f;
    }
    if (delta.x == 0.0f && delta.y == 0.0f) {
        return;
    }
    inner->anchoredPosition = inner->anchoredPosition + delta;
    // Clamping comes before the event so that listeners receive the corrected position.
    Clamp();
    onValueChanged.Invoke(inner->anchoredPosition);
}

// Corrects the position without raising onValueChanged; MoveContent does that itself.
void ScrollRect::Clamp() {
    RectTransform* inner = content.Get();
    Bounds c{};
    Bounds v{};
    if (inner == nullptr || !ContentBounds(c, v)) {
        return;
    }
    // Returns the shift for one axis. Content no longer than the view is aligned to its top or
    // left; longer content moves only when it leaves a gap. With content from -250 to -20 in a
    // view from -200 to 0, the top gap gives a shift of 20.
    auto fit = [](float lowC, float highC, float lowV, float highV, bool topFirst) {
        if (highC - lowC <= highV - lowV) {
            return topFirst ? highV - highC : lowV - lowC;
        }
        if (highC < highV) {
            return highV - highC;
        }
        if (lowC > lowV) {
            return lowV - lowC;
        }
        return 0.0f;
    };
    Vec2 shift{};
    if (vertical) {
        shift.y = fit(c.bottom, c.top, v.bottom, v.top, true);
    }
    if (horizontal) {
        shift.x = fit(c.left, c.right, v.left, v.right, false);
    }
    if (shift.x != 0.0f || shift.y != 0.0f) {
        inner->anchoredPosition = inner->anchoredPosition + shift;
        if (shift.y != 0.0f) {
            // Hitting an edge ends the glide on that axis only.
            velocity_.y = 0.0f;
        }
        if (shift.x != 0.0f) {
            velocity_.x = 0.0f;
        }
    }
}

float ScrollRect::VerticalNormalizedPosition() const {
    Bounds c{};
    Bounds v{};
    if (!ContentBounds(c, v)) {
        return 1.0f;
    }
    // The distance the content can travel. Content of 500 in a view of 200 has 300, and with its
    // bottom 75 below the view's the position is 0.25. Content that cannot scroll reports 1, the
    // top.
    const float travel = (c.top - c.bottom) - (v.top - v.bottom);
    if (travel <= 0.0f) {
        return 1.0f;
    }
    return std::clamp((v.bottom - c.bottom) / travel, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float position) {
    Bounds c{};
    Bounds v{};
    RectTransform* inner = content.Get();
    if (inner == nullptr || !ContentBounds(c, v)) {
        return;
    }
    const float travel = (c.top - c.bottom) - (v.top - v.bottom);
    if (travel <= 0.0f) {
        return;
    }
    const float wantedBottom = v.bottom - std::clamp(position, 0.0f, 1.0f) * travel;
    inner->anchoredPosition.y += wantedBottom - c.bottom;
    onValueChanged.Invoke(inner->anchoredPosition);
}

void ScrollRect::OnBeginDrag(PointerEventData&) {
    dragging_ = true;
    // Taking hold of gliding content stops it.
    velocity_ = {};
}

void ScrollRect::OnDrag(PointerEventData& event) {
    const Vec2 delta = ScreenDeltaToLocal(event.position, event.delta);
    MoveContent(delta);
    const double now = GetEngine().Time().time;
    const double dt = now - lastDragTime_;
    // Events sharing one time value would divide by zero, so the earlier velocity is kept.
    if (dt > 0.0) {
        velocity_ = delta * static_cast<float>(1.0 / dt);
    }
    lastDragTime_ = now;
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::OnFrame() {
    if (dragging_ || !inertia) {
        if (!dragging_) {
            // Clamping while idle catches content or a viewport that changed size without a drag.
            Clamp();
        }
        return;
    }
    const float dt = static_cast<float>(GetEngine().Time().deltaTime);
    if (std::abs(velocity_.x) + std::abs(velocity_.y) < 1.0f) {
        velocity_ = {};
        Clamp();
        return;
    }
    MoveContent(velocity_ * dt);
    // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, two frames of
    // half a second each keep about 0.367, together 0.135.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
}

} // namespace ui
