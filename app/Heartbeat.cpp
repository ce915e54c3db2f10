/*
 * On the first frame, starts an endless task that waits `interval` seconds before each beat;
 * BeatNow shares its counter and may also be called directly without shifting that wait.
 */
#include "app/Heartbeat.h"

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"

namespace app {

void Heartbeat::OnFirstFrame() {
    StartTask(Beat());
}

void Heartbeat::BeatNow() {
    ++beats;
    engine::Console::Log(label + " " + std::to_string(beats) + " at " +
                         std::to_string(GetEngine().Time().time).substr(0, 5) + " s");
}

engine::FrameTask Heartbeat::Beat() {
    for (;;) {
        co_await engine::WaitSeconds(interval);
        BeatNow();
    }
}

} // namespace app
