#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"

// Makes the button on its scene object flip a toggle: each click sets the toggle to the
// opposite of its current state, which the toggle then reports as usual.
class ToggleButton : public engine::ComponentOf<ToggleButton> {
public:
    static constexpr std::string_view kTypeName = "ToggleButton";
    static void Describe(engine::TypeBuilder<ToggleButton>& t) {
        t.Field("toggle", &ToggleButton::toggle);
    }

    base::Ref<ui::Toggle> toggle;

    ui::Button* GetButton() const { return button_.Get(); }

protected:
    void OnCreate() override;

private:
    base::Ref<ui::Button> button_;
};
