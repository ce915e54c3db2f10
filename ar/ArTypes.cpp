#include "ar/ArTypes.h"

#include "ar/Player.h"
#include "ar/VideoManager.h"
#include "platform/engine/Engine.h"

void RegisterArTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<Player>();
    types.Register<VideoManager>();
}
