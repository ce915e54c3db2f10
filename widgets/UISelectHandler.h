#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/PointerHandlers.h"

// Tracks whether the control it sits on is pressed, and reports presses and releases of the
// primary button (a touch counts as primary).
class UISelectHandler : public engine::ComponentOf<UISelectHandler>,
                        public ui::IPointerDownHandler,
                        public ui::IPointerUpHandler {
public:
    static constexpr std::string_view kTypeName = "UISelectHandler";
    static void Describe(engine::TypeBuilder<UISelectHandler>& t) {
        t.Field("onSelect", &UISelectHandler::onSelect);
        t.Field("onDeselect", &UISelectHandler::onDeselect);
        t.Field("onPress", &UISelectHandler::onPress);
    }

    // Carries true on a press and false on a release.
    using UIPressEvent = engine::Event<bool>;

    engine::Event<> onSelect;
    engine::Event<> onDeselect;
    UIPressEvent onPress;

    // Whether the pointer is down on the control, whichever button pressed it.
    bool IsSelected() const { return isSelected_; }

    void OnPointerDown(ui::PointerEventData& event) override;
    void OnPointerUp(ui::PointerEventData& event) override;

private:
    bool isSelected_ = false;
};
