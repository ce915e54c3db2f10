#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Affine2D.h"
#include "platform/ui/Rect.h"
#include "platform/ui/UiCodecs.h"
#include "platform/ui/Vec2.h"

#include <array>

namespace ui {

class Canvas;

enum class Axis { Horizontal, Vertical };

// A layout rectangle. Its corners follow two anchors, fractions of the parent rectangle; the
// pivot is the point (a fraction of its own size) that anchoredPosition places and that it
// rotates about. Layout space runs y up, in canvas units; screen space is device pixels from
// the bottom-left corner, y up.
class RectTransform : public engine::ComponentOf<RectTransform> {
public:
    static constexpr std::string_view kTypeName = "RectTransform";
    static void Describe(engine::TypeBuilder<RectTransform>& t);

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0.0f, 0.0f};
    Vec2 sizeDelta{100.0f, 100.0f};
    float rotation = 0.0f; // degrees about the axis out of the screen, counter-clockwise
    Vec2 scale{1.0f, 1.0f};

    // The offsets of the lower-left and upper-right corners from their anchors.
    Vec2 OffsetMin() const;
    Vec2 OffsetMax() const;
    void SetOffsetMin(Vec2 value);
    void SetOffsetMax(Vec2 value);
    // Gives the rectangle this size along the axis, whatever its anchors stretch over.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in its own space: the origin at the pivot; x, y is its lower-left corner.
    Rect LocalRect() const;
    Vec2 Size() const { return LocalRect().Size(); }
    // Own space to screen pixels.
    Affine2D LocalToScreen() const;
    // Lower-left, upper-left, upper-right, lower-right, in screen pixels.
    std::array<Vec2, 4> ScreenCorners() const;
    bool ContainsScreenPoint(Vec2 screenPoint) const;
    Vec2 ScreenCenter() const;

    // The nearest ancestor's layout rectangle, if any.
    RectTransform* ParentRect() const;
    // The canvas at the top of this rectangle's tree, if any.
    Canvas* RootCanvas() const;

private:
    struct Placement {
        Rect parent; // the parent's rectangle in the parent's own space
        Vec2 anchorMinPos;
        Vec2 anchorMaxPos;
    };
    Placement Place() const;
};

} // namespace ui
