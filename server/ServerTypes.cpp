/*
 * Registers the four server components with the engine's type registry, which lets scene data name
 * them; no component is created here.
 */
#include "server/ServerTypes.h"

#include "platform/engine/Engine.h"
#include "server/Database.h"
#include "server/InternetManager.h"
#include "server/NetworkService.h"
#include "server/WebManager.h"

void RegisterServerTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<NetworkService>();
    types.Register<Database>();
    types.Register<WebManager>();
    types.Register<InternetManager>();
}
