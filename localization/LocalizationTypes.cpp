/*
 * Registers the component types for texts and styles with the engine, then installs the style
 * sheet.
 */
#include "localization/LocalizationTypes.h"

#include "localization/ConfigStyle.h"
#include "localization/LocalizationManager.h"
#include "localization/Localize.h"
#include "localization/SetIconFont.h"
#include "localization/Stylesheet.h"
#include "platform/engine/Engine.h"

void RegisterLocalizationTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<LocalizationManager>();
    types.Register<Localize>();
    types.Register<ConfigStyle>();
    types.Register<SetIconFont>();
    // The style sheet goes to the engine's resources, not its type registry.
    Stylesheet::Install(engine.GetResources());
}
