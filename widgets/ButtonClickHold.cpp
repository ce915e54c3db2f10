#include "widgets/ButtonClickHold.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameTime.h"

void ButtonClickHold::Reset() {
    if (ui::Image* face = button.Get()) {
        face->SetFillAmount(1.0f);
    }
    if (ui::Image* fill = holdButton.Get()) {
        fill->SetFillAmount(0.0f);
    }
}

void ButtonClickHold::OnPointerDown(ui::PointerEventData& /*event*/) {
    StartTask(Countdown());
}

void ButtonClickHold::OnPointerUp(ui::PointerEventData& /*event*/) {
    pressed = false;
}

engine::FrameTask ButtonClickHold::Countdown() {
    // Each countdown follows its own press: a second press within the click window must not
    // turn the first, already released, press into a hold.
    const std::uint64_t press = ++press_;
    pressed = true;
    co_await engine::WaitSeconds(CLICK_TIME);
    if (!Holding(press)) {
        onClick.Invoke();
        co_return;
    }
    onHoldDown.Invoke();
    const double start = GetEngine().Time().time;
    while (Holding(press)) {
        const double held = GetEngine().Time().time - start;
        // Frame times are sums of frame durations: the slack lets whole seconds of frames
        // reach a full hold exactly.
        if (held + engine::kTimeEpsilon >= MaxHoldTime) {
            break;
        }
        if (ui::Image* fill = holdButton.Get()) {
            fill->SetFillAmount(static_cast<float>(held / MaxHoldTime));
        }
        co_await engine::NextFrame();
    }
    Reset();
    onHoldUp.Invoke();
}
