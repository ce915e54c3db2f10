/*
 * Keeps the target graphic's tint in step with the pressed and interactable flags. Each method
 * that changes a flag calls UpdateTint, which picks the colour from the current flags. Writing the
 * interactable field directly skips that, so the tint stays as it was until the next update.
 */
#include "platform/ui/Selectable.h"

namespace ui {

void Selectable::Describe(engine::TypeBuilder<Selectable>& t) {
    t.Field("interactable", &Selectable::interactable);
    t.Field("targetGraphic", &Selectable::targetGraphic);
    t.Field("normalColor", &Selectable::normalColor);
    t.Field("pressedColor", &Selectable::pressedColor);
    t.Field("disabledColor", &Selectable::disabledColor);
}

void Selectable::SetInteractable(bool value) {
    interactable = value;
    if (!interactable) {
        pressed_ = false;
    }
    UpdateTint();
}

void Selectable::OnPointerDown(PointerEventData& event) {
    if (!IsInteractable() || event.button != device::PointerButton::Primary) {
        return;
    }
    pressed_ = true;
    UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData&) {
    pressed_ = false;
    UpdateTint();
}

void Selectable::OnDisable() {
    pressed_ = false;
    UpdateTint();
}

void Selectable::UpdateTint() {
    if (Graphic* graphic = targetGraphic.Get()) {
        // Not being interactable takes precedence over being pressed.
        graphic->tint = !interactable ? disabledColor : pressed_ ? pressedColor : normalColor;
    }
}

} // namespace ui
