#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerHandlers.h"

#include <cstdint>

// Tells a short press (a click) from a hold on the control it sits on. A press released
// within the click window is a click; a longer one is a hold, shown by a face that fills up,
// which ends at the release or after a full hold, whichever comes first.
class ButtonClickHold : public engine::ComponentOf<ButtonClickHold>,
                        public ui::IPointerDownHandler,
                        public ui::IPointerUpHandler {
public:
    static constexpr std::string_view kTypeName = "ButtonClickHold";
    static void Describe(engine::TypeBuilder<ButtonClickHold>& t) {
        t.Field("button", &ButtonClickHold::button);
        t.Field("holdButton", &ButtonClickHold::holdButton);
        t.Field("onClick", &ButtonClickHold::onClick);
        t.Field("onHoldDown", &ButtonClickHold::onHoldDown);
        t.Field("onHoldUp", &ButtonClickHold::onHoldUp);
        t.Method("Reset", &ButtonClickHold::Reset);
    }

    static constexpr float MaxHoldTime = 15.0f;
    static constexpr double CLICK_TIME = 0.3;

    base::Ref<ui::Image> button;     // the normal face, full at rest
    base::Ref<ui::Image> holdButton; // the face that fills during a hold, empty at rest
    engine::Event<> onClick;
    engine::Event<> onHoldDown;
    engine::Event<> onHoldUp;
    bool pressed = false;

    // Puts both faces back to rest.
    void Reset();
    engine::FrameTask Countdown();

    void OnPointerDown(ui::PointerEventData& event) override;
    void OnPointerUp(ui::PointerEventData& event) override;

protected:
    void OnFirstFrame() override { Reset(); }

private:
    // Whether the press that started a countdown is still down.
    bool Holding(std::uint64_t press) const { return pressed && press == press_; }

    std::uint64_t press_ = 0;
};
