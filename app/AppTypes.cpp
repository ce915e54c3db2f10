#include "app/AppTypes.h"

#include "app/AppRoot.h"
#include "ar/ArTypes.h"
#include "core/CoreTypes.h"
#include "files/FileTypes.h"
#include "interface/InterfaceTypes.h"
#include "localization/LocalizationTypes.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiTypes.h"
#include "screens/ScreenTypes.h"
#include "server/ServerTypes.h"
#include "widgets/WidgetTypes.h"

namespace app {

void RegisterAppTypes(engine::Engine& engine) {
    ui::RegisterUiTypes(engine);
    // Each folder registers its own, from the bottom layer up.
    RegisterCoreTypes(engine);
    RegisterServerTypes(engine);
    RegisterFileTypes(engine);
    RegisterLocalizationTypes(engine);
    RegisterInterfaceTypes(engine);
    RegisterWidgetTypes(engine);
    RegisterArTypes(engine);
    RegisterScreenTypes(engine);
    // Scene data's root is the composition root: it takes the root's type name over.
    engine.Types().Register<AppRoot>();
}

} // namespace app
