/*
 * Derives the number of screen pixels per layout unit, then divides the screen by it to get the
 * canvas size. Nothing is cached, so each call follows the current screen and reference size.
 */
#include "platform/ui/Canvas.h"

#include "platform/engine/Engine.h"

#include <cmath>

namespace ui {

void Canvas::Describe(engine::TypeBuilder<Canvas>& t) {
    t.Field("referenceWidth", &Canvas::referenceWidth);
    t.Field("referenceHeight", &Canvas::referenceHeight);
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.Field("sortingOrder", &Canvas::sortingOrder);
}

double Canvas::ScaleFactor() const {
    const device::ScreenSize screen = GetEngine().GetDevice().GetScreenSize();
    // Both logarithms below need positive ratios; the fallback of 1 also keeps CanvasSize from
    // dividing by zero.
    if (screen.width <= 0 || screen.height <= 0 || referenceWidth <= 0.0f ||
        referenceHeight <= 0.0f) {
        return 1.0;
    }
    // Blending in log space keeps a screen twice as wide and half as tall at scale 1.
    const double logWidth = std::log2(screen.width / static_cast<double>(referenceWidth));
    const double logHeight = std::log2(screen.height / static_cast<double>(referenceHeight));
    // For a 1080x960 screen and a 540x960 reference the logs are 1 and 0; a match of 0.5 gives
    // 2^0.5, about 1.41.
    const double blend = logWidth + (logHeight - logWidth) * matchWidthOrHeight;
    return std::exp2(blend);
}

Vec2 Canvas::CanvasSize() const {
    const device::ScreenSize screen = GetEngine().GetDevice().GetScreenSize();
    const double s = ScaleFactor();
    return {static_cast<float>(screen.width / s), static_cast<float>(screen.height / s)};
}

} // namespace ui
