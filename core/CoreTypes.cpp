/*
 * Enters the core component types in the type registry reached through the engine it is given.
 */
#include "core/CoreTypes.h"

#include "core/AppManager.h"
#include "core/BackKeyHandler.h"
#include "core/DebugManager.h"
#include "platform/engine/Engine.h"

void RegisterCoreTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<AppManager>();
    types.Register<DebugManager>();
    types.Register<BackKeyHandler>();
}
