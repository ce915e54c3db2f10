#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Color.h"
#include "platform/ui/Painter.h"
#include "platform/ui/RectTransform.h"

namespace ui {

// What a graphic needs to draw itself: the painter and the map from its own layout space to
// framebuffer pixels (y down).
struct DrawContext {
    Painter& painter;
    Affine2D localToFramebuffer;
    Rect localRect;
};

// Anything drawn on a canvas. The UI raycaster finds graphics whose raycastTarget is set.
class Graphic : public engine::ComponentOf<Graphic> {
public:
    static constexpr std::string_view kTypeName = "Graphic";
    static void Describe(engine::TypeBuilder<Graphic>& t);

    Color color = Color::White();
    bool raycastTarget = true;
    // Multiplies the colour: selectables tint their target graphic by their state.
    Color tint = Color::White();

    RectTransform* GetRect() const { return Object().GetComponent<RectTransform>(); }
    Color DrawColor() const { return color * tint; }

    virtual void Draw(DrawContext& context) = 0;
    // The size the graphic would like, for layout groups and size fitters (-1: no opinion).
    virtual float PreferredWidth() { return -1.0f; }
    virtual float PreferredHeight() { return -1.0f; }
};

} // namespace ui
