#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"

namespace ui {

// An on/off control: a click flips it, its check graphic shows while it is on, and
// onValueChanged tells the new state.
class Toggle : public engine::ComponentOf<Toggle, Selectable>, public IPointerClickHandler {
public:
    static constexpr std::string_view kTypeName = "Toggle";
    static void Describe(engine::TypeBuilder<Toggle>& t);

    bool isOn = false;
    base::Ref<Graphic> graphic; // the check mark
    engine::Event<bool> onValueChanged;

    void SetIsOn(bool on);
    // Sets the state without telling the listeners.
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(PointerEventData& event) override;

protected:
    void OnEnable() override;
};

} // namespace ui
