/*
 * Turns pointer presses and releases into events. The pressed flag follows every button and is
 * already updated when listeners run.
 */
#include "widgets/UISelectHandler.h"

void UISelectHandler::OnPointerDown(ui::PointerEventData& event) {
    isSelected_ = true;
    if (event.button == device::PointerButton::Primary) {
        onSelect.Invoke();
        onPress.Invoke(true);
    }
}

void UISelectHandler::OnPointerUp(ui::PointerEventData& event) {
    isSelected_ = false;
    if (event.button == device::PointerButton::Primary) {
        onDeselect.Invoke();
        onPress.Invoke(false);
    }
}
