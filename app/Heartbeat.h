#pragma once

#include "platform/engine/TypeBuilder.h"

#include <string>

namespace app {

// A stand-in behaviour for the first scene until the app's screens exist: a frame task that
// beats once per `interval` seconds and logs each beat, so a run shows the engine working.
class Heartbeat : public engine::ComponentOf<Heartbeat> {
public:
    static constexpr std::string_view kTypeName = "Heartbeat";
    static void Describe(engine::TypeBuilder<Heartbeat>& t) {
        t.Field("interval", &Heartbeat::interval);
        t.Field("label", &Heartbeat::label);
        t.Method("Beat", &Heartbeat::BeatNow);
    }

    double interval = 1.0;
    std::string label = "heartbeat";
    int beats = 0;
    int frames = 0;

    // Beats at once, out of turn (the demo's button does this).
    void BeatNow();

protected:
    void OnFirstFrame() override;
    void OnFrame() override { ++frames; }

private:
    engine::FrameTask Beat();
};

} // namespace app
