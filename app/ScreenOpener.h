#pragma once

#include "platform/engine/TypeBuilder.h"

#include <string>

// The stand-in splash's one job: open a screen (recorded in the history) after a delay.
class ScreenOpener : public engine::ComponentOf<ScreenOpener> {
public:
    static constexpr std::string_view kTypeName = "ScreenOpener";
    static void Describe(engine::TypeBuilder<ScreenOpener>& t) {
        t.Field("screen", &ScreenOpener::screen);
        t.Field("delay", &ScreenOpener::delay);
    }

    std::string screen;
    double delay = 1.0;

protected:
    void OnEnable() override;

private:
    engine::FrameTask Open();
};
