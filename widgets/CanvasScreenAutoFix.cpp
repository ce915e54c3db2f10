/*
 * Captures a rectangle's two offsets at creation and later writes them back, either unchanged or
 * with a shift added. Without a rectangle each operation does nothing.
 */
#include "widgets/CanvasScreenAutoFix.h"

void CanvasScreenAutoFix::OnCreate() {
    canvasRect_ = base::Ref<ui::RectTransform>(Object().GetComponent<ui::RectTransform>());
    SetCanvas();
}

void CanvasScreenAutoFix::SetCanvas() {
    if (ui::RectTransform* rect = canvasRect_.Get()) {
        offsetMax_ = rect->OffsetMax();
        offsetMin_ = rect->OffsetMin();
    }
}

void CanvasScreenAutoFix::SetStandardCanvas() {
    if (ui::RectTransform* rect = canvasRect_.Get()) {
        rect->SetOffsetMax(offsetMax_);
        rect->SetOffsetMin(offsetMin_);
    }
}

// Shifts count from the stored offsets, not the current ones, so repeated calls do not add up.
void CanvasScreenAutoFix::SetSize(ui::Vec2 offsetMax, ui::Vec2 offsetMin) {
    if (ui::RectTransform* rect = canvasRect_.Get()) {
        rect->SetOffsetMax(offsetMax_ + offsetMax);
        rect->SetOffsetMin(offsetMin_ + offsetMin);
    }
}
