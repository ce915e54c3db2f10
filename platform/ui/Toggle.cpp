/*
 * Keeps a toggle's flag and its check graphic in step, and tells listeners about changes made by a
 * click or through SetIsOn.
 */
#include "platform/ui/Toggle.h"

namespace ui {

void Toggle::Describe(engine::TypeBuilder<Toggle>& t) {
    t.Field("isOn", &Toggle::isOn);
    t.Field("graphic", &Toggle::graphic);
    t.Field("onValueChanged", &Toggle::onValueChanged);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    SetIsOnWithoutNotify(isOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    if (Graphic* check = graphic.Get()) {
        check->SetEnabled(on);
    }
}

void Toggle::SetIsOn(bool on) {
    // An unchanged value stops here, so a listener that sets the same state again does not cause
    // another call.
    if (on == isOn) {
        return;
    }
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEventData& event) {
    if (IsInteractable() && event.button == device::PointerButton::Primary) {
        SetIsOn(!isOn);
    }
}

} // namespace ui
