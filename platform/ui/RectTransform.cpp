/*
 * Turns anchors, pivot, offsets and scale into a rectangle in its own space and a matrix to screen
 * pixels. Place finds where the anchors fall in the parent's rectangle; LocalRect takes the size
 * from that and LocalToScreen the position, and both climb through the ancestors until one has no
 * parent rectangle. Results are worked out afresh on each call, so a changed field shows at once,
 * at a cost that grows with depth. The corner, centre and hit tests combine those two results.
 */
#include "platform/ui/RectTransform.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"

#include <cmath>
#include <numbers>

namespace ui {
namespace {

Vec2 Mul(Vec2 p, Vec2 q) {
    return {p.x * q.x, p.y * q.y};
}

// The x axis goes to (c, s) and the y axis to (-s, c). At 90 degrees c is 0 and s is 1, so x turns
// onto y, counter-clockwise with y up.
Affine2D RotationCcw(double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {c, s, -s, c, 0.0, 0.0};
}

} // namespace

void RectTransform::Describe(engine::TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
    t.Field("rotation", &RectTransform::rotation);
    t.Field("scale", &RectTransform::scale);
}

Vec2 RectTransform::OffsetMin() const {
    return anchoredPosition - Mul(sizeDelta, pivot);
}

Vec2 RectTransform::OffsetMax() const {
    return anchoredPosition + Mul(sizeDelta, Vec2{1.0f - pivot.x, 1.0f - pivot.y});
}

// Moves the lower-left corner while the upper-right stays put: the size loses what the corner
// gains, and the pivot's share of the change goes into the position. With pivot 0.5, position 0
// and sizeDelta 100, changing the offset from -50 to -30 gives sizeDelta 80 and position 10, so
// the upper offset is still 50.
void RectTransform::SetOffsetMin(Vec2 value) {
    const Vec2 offset = value - OffsetMin();
    sizeDelta = sizeDelta - offset;
    anchoredPosition = anchoredPosition + Mul(offset, Vec2{1.0f - pivot.x, 1.0f - pivot.y});
}

void RectTransform::SetOffsetMax(Vec2 value) {
    const Vec2 offset = value - OffsetMax();
    sizeDelta = sizeDelta + offset;
    anchoredPosition = anchoredPosition + Mul(offset, pivot);
}

// sizeDelta is added to the span between the anchors, so that span is taken off first: a size of
// 120 over a span of 300 stores -180.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const Placement p = Place();
    if (axis == Axis::Horizontal) {
        sizeDelta.x = size - (p.anchorMaxPos.x - p.anchorMinPos.x);
    } else {
        sizeDelta.y = size - (p.anchorMaxPos.y - p.anchorMinPos.y);
    }
}

// Ancestors that have no layout rectangle are skipped, so plain grouping objects do not affect
// layout.
RectTransform* RectTransform::ParentRect() const {
    for (engine::SceneObject* o = Object().Parent(); o != nullptr; o = o->Parent()) {
        if (auto* rect = o->GetComponent<RectTransform>()) {
            return rect;
        }
    }
    return nullptr;
}

Canvas* RectTransform::RootCanvas() const {
    Canvas* found = nullptr;
    // The search starts at its own object and goes on past the first canvas, so with nested
    // canvases the topmost wins.
    for (engine::SceneObject* o = &Object(); o != nullptr; o = o->Parent()) {
        if (auto* canvas = o->GetComponent<Canvas>()) {
            found = canvas;
        }
    }
    return found;
}

RectTransform::Placement RectTransform::Place() const {
    Placement p;
    if (const RectTransform* parent = ParentRect()) {
        p.parent = parent->LocalRect();
    } else {
        // With no parent rectangle the anchors are fractions of the whole screen, in pixels from
        // its lower-left corner.
        const device::ScreenSize screen = GetEngine().GetDevice().GetScreenSize();
        p.parent = {0.0f, 0.0f, static_cast<float>(screen.width),
                    static_cast<float>(screen.height)};
    }
    p.anchorMinPos = {p.parent.x + anchorMin.x * p.parent.width,
                      p.parent.y + anchorMin.y * p.parent.height};
    p.anchorMaxPos = {p.parent.x + anchorMax.x * p.parent.width,
                      p.parent.y + anchorMax.y * p.parent.height};
    return p;
}

Rect RectTransform::LocalRect() const {
    if (const Canvas* canvas = Object().GetComponent<Canvas>();
        canvas != nullptr && ParentRect() == nullptr) {
        // A root canvas ignores its own anchors and pivot and centres its space on the origin: 800
        // by 600 runs from (-400, -300). A canvas below another rectangle is laid out like an
        // ordinary child.
        const Vec2 size = canvas->CanvasSize();
        return {-0.5f * size.x, -0.5f * size.y, size.x, size.y};
    }
    const Placement p = Place();
    const Vec2 size = (p.anchorMaxPos - p.anchorMinPos) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Affine2D RectTransform::LocalToScreen() const {
    const RectTransform* parent = ParentRect();
    if (const Canvas* canvas = Object().GetComponent<Canvas>();
        canvas != nullptr && parent == nullptr) {
        const device::ScreenSize screen = GetEngine().GetDevice().GetScreenSize();
        const double s = canvas->ScaleFactor();
        return Affine2D::Translation({0.5f * static_cast<float>(screen.width),
                                      0.5f * static_cast<float>(screen.height)}) *
               Affine2D::Scale(s, s);
    }
    const Placement p = Place();
    const Vec2 anchorSpan = p.anchorMaxPos - p.anchorMinPos;
    const Vec2 pivotPos = p.anchorMinPos + Mul(anchorSpan, pivot) + anchoredPosition;
    // The rightmost matrix acts first: scale and rotation happen about the origin, which is the
    // pivot, before the move to its place in the parent. Another order would swing or scale that
    // position too.
    const Affine2D local =
        Affine2D::Translation(pivotPos) * RotationCcw(rotation) * Affine2D::Scale(scale.x, scale.y);
    return parent != nullptr ? parent->LocalToScreen() * local : local;
}

std::array<Vec2, 4> RectTransform::ScreenCorners() const {
    const Rect r = LocalRect();
    const Affine2D m = LocalToScreen();
    return {m.Apply({r.x, r.y}), m.Apply({r.x, r.y + r.height}),
            m.Apply({r.x + r.width, r.y + r.height}), m.Apply({r.x + r.width, r.y})};
}

Vec2 RectTransform::ScreenCenter() const {
    const Rect r = LocalRect();
    return LocalToScreen().Apply({r.x + 0.5f * r.width, r.y + 0.5f * r.height});
}

bool RectTransform::ContainsScreenPoint(Vec2 screenPoint) const {
    // Testing in own space keeps the check right for rotated rectangles. A matrix that cannot be
    // inverted, as with a scale of 0, contains no point; the edges count as inside.
    const auto inverse = LocalToScreen().Inverse();
    if (!inverse) {
        return false;
    }
    const Vec2 local = inverse->Apply(screenPoint);
    const Rect r = LocalRect();
    return local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y &&
           local.y <= r.y + r.height;
}

} // namespace ui
