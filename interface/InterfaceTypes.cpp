/*
 * Adds the screen manager, the view, controller and model bases and the back button to the given
 * engine's type registry, one call for each type.
 */
#include "interface/InterfaceTypes.h"

#include "interface/BackButton.h"
#include "interface/ControllerBase.h"
#include "interface/InterfaceManager.h"
#include "interface/ModelBase.h"
#include "interface/ViewBase.h"
#include "platform/engine/Engine.h"

void RegisterInterfaceTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<InterfaceManager>();
    types.Register<ViewBase>();
    types.Register<ControllerBase>();
    types.Register<ModelBase>();
    types.Register<BackButton>();
}
