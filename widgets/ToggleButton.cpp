#include "widgets/ToggleButton.h"

void ToggleButton::OnCreate() {
    button_ = base::Ref<ui::Button>(Object().GetComponent<ui::Button>());
    if (ui::Button* button = button_.Get()) {
        // The toggle is read at each click, so one set or replaced later is the one flipped.
        button->onClick.AddFor(*this, [this] {
            if (ui::Toggle* target = toggle.Get()) {
                target->SetIsOn(!target->isOn);
            }
        });
    }
}
