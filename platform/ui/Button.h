#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"

namespace ui {

// A control whose click (press and release on it with the primary button) raises onClick.
class Button : public engine::ComponentOf<Button, Selectable>, public IPointerClickHandler {
public:
    static constexpr std::string_view kTypeName = "Button";
    static void Describe(engine::TypeBuilder<Button>& t) { t.Field("onClick", &Button::onClick); }

    engine::Event<> onClick;

    void OnPointerClick(PointerEventData& event) override {
        if (IsInteractable() && event.button == device::PointerButton::Primary) {
            onClick.Invoke();
        }
    }
};

} // namespace ui
