#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/PointerHandlers.h"
#include "widgets/VoidEvent.h"

// Reports the release of a press on the control it sits on. The release reaches the object
// that took the press, so it sits beside a control that takes presses, such as a button.
class EventsDelegate : public engine::ComponentOf<EventsDelegate>, public ui::IPointerUpHandler {
public:
    static constexpr std::string_view kTypeName = "EventsDelegate";
    static void Describe(engine::TypeBuilder<EventsDelegate>& t) {
        t.Field("onClickUp", &EventsDelegate::onClickUp);
    }

    VoidEvent onClickUp;

    void OnPointerUp(ui::PointerEventData& /*event*/) override { onClickUp.Invoke(); }
};
