#pragma once

#include "platform/ui/Vec2.h"

#include <algorithm>

namespace ui {

// An axis-aligned rectangle in pixels, from its top-left corner.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float Left() const { return x; }
    float Top() const { return y; }
    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    Vec2 Position() const { return {x, y}; }
    Vec2 Size() const { return {width, height}; }
    bool Empty() const { return width <= 0.0f || height <= 0.0f; }

    // The overlap of two rectangles; empty (zero size) when they do not meet.
    static Rect Intersect(const Rect& p, const Rect& q) {
        const float left = std::max(p.Left(), q.Left());
        const float top = std::max(p.Top(), q.Top());
        const float right = std::min(p.Right(), q.Right());
        const float bottom = std::min(p.Bottom(), q.Bottom());
        return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace ui
