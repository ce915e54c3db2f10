/*
 * Forwards to the current engine's device; without a current engine it does nothing.
 */
#include "core/AndroidUtils.h"

#include "platform/engine/Engine.h"

void AndroidUtils::MoveTaskBack() {
    if (engine::Engine* engine = engine::Engine::Current()) {
        engine->GetDevice().MoveToBackground();
    }
}
