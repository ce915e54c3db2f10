/*
 * Sizes a rectangle from its aspect ratio in two layout passes. The parent modes set both sides in
 * the horizontal pass, so the vertical pass acts only when width controls height.
 */
#include "platform/ui/RatioFitter.h"

#include "platform/ui/RectTransform.h"

#include <algorithm>

namespace ui {

void RatioFitter::FitParent() {
    auto* rect = Object().GetComponent<RectTransform>();
    RectTransform* parent = rect != nullptr ? rect->ParentRect() : nullptr;
    if (parent == nullptr || aspectRatio <= 0.0f) {
        return;
    }
    const Vec2 room = parent->Size();
    Vec2 size{room.y * aspectRatio, room.y};
    const bool tooWide = size.x > room.x;
    // Full height is the first try; full width replaces it when fitting would overflow or covering
    // would fall short. For a 200 by 100 parent and ratio 1, fitting keeps 100 by 100 and covering
    // gives 200 by 200.
    if ((aspectMode == Mode::FitInParent) == tooWide) {
        size = {room.x, room.x / aspectRatio};
    }
    rect->anchorMin = {0.0f, 0.0f};
    rect->anchorMax = {1.0f, 1.0f};
    rect->anchoredPosition = {0.0f, 0.0f};
    // With the anchors on the parent's corners, the size is stored relative to the parent's.
    rect->sizeDelta = size - room;
}

void RatioFitter::SetLayoutHorizontal() {
    auto* rect = Object().GetComponent<RectTransform>();
    if (rect == nullptr || aspectRatio <= 0.0f) {
        return;
    }
    if (aspectMode == Mode::HeightControlsWidth) {
        rect->SetSizeWithCurrentAnchors(Axis::Horizontal, rect->Size().y * aspectRatio);
    } else if (aspectMode == Mode::FitInParent || aspectMode == Mode::EnvelopeParent) {
        FitParent();
    }
}

void RatioFitter::SetLayoutVertical() {
    auto* rect = Object().GetComponent<RectTransform>();
    if (rect == nullptr || aspectRatio <= 0.0f) {
        return;
    }
    if (aspectMode == Mode::WidthControlsHeight) {
        rect->SetSizeWithCurrentAnchors(Axis::Vertical, rect->Size().x / aspectRatio);
    }
}

} // namespace ui
