#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Vec2.h"

namespace ui {

// The root of a screen's UI. Its layout units scale with the screen: the reference size
// maps onto the device's screen, matching its width, its height or a blend of both.
class Canvas : public engine::ComponentOf<Canvas> {
public:
    static constexpr std::string_view kTypeName = "Canvas";
    static void Describe(engine::TypeBuilder<Canvas>& t);

    float referenceWidth = 540.0f;
    float referenceHeight = 960.0f;
    float matchWidthOrHeight = 0.0f; // 0: match the width, 1: the height
    int sortingOrder = 0;            // higher canvases draw over lower ones

    // Screen pixels per layout unit.
    double ScaleFactor() const;
    // The canvas's size in layout units.
    Vec2 CanvasSize() const;
};

} // namespace ui
