#include "app/AppTypes.h"

#include "ar/ArTypes.h"
#include "core/AppManager.h"
#include "core/BackKeyHandler.h"
#include "core/DebugManager.h"
#include "files/DownloadBehaviour.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "interface/BackButton.h"
#include "interface/ControllerBase.h"
#include "interface/InterfaceManager.h"
#include "interface/ModelBase.h"
#include "interface/ViewBase.h"
#include "localization/ConfigStyle.h"
#include "localization/LocalizationManager.h"
#include "localization/Localize.h"
#include "localization/SetIconFont.h"
#include "localization/Stylesheet.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiTypes.h"
#include "screens/ScreenTypes.h"
#include "server/Database.h"
#include "server/InternetManager.h"
#include "server/NetworkService.h"
#include "server/WebManager.h"
#include "widgets/BackgroundHelperController.h"
#include "widgets/ButtonClickHold.h"
#include "widgets/ButtonSlider.h"
#include "widgets/CanvasScreenAutoFix.h"
#include "widgets/CenteringToggleWithText.h"
#include "widgets/EventsDelegate.h"
#include "widgets/ImageResize.h"
#include "widgets/LoadingIcon.h"
#include "widgets/SetupAudioSession.h"
#include "widgets/TextBoxSlider.h"
#include "widgets/ToggleButton.h"
#include "widgets/UISelectHandler.h"
#include "widgets/ValidateDateInputField.h"
#include "widgets/ValidateTimeInputField.h"

namespace app {

void RegisterAppTypes(engine::Engine& engine) {
    ui::RegisterUiTypes(engine);
    engine::TypeRegistry& types = engine.Types();
    types.Register<AppManager>();
    types.Register<DebugManager>();
    types.Register<InterfaceManager>();
    types.Register<FileManager>();
    types.Register<DownloadManager>();
    types.Register<DownloadBehaviour>();
    types.Register<NetworkService>();
    types.Register<Database>();
    types.Register<WebManager>();
    types.Register<InternetManager>();
    types.Register<BackKeyHandler>();
    types.Register<ViewBase>();
    types.Register<ControllerBase>();
    types.Register<ModelBase>();
    types.Register<BackButton>();
    types.Register<CanvasScreenAutoFix>();
    types.Register<ButtonClickHold>();
    types.Register<UISelectHandler>();
    types.Register<EventsDelegate>();
    types.Register<ToggleButton>();
    types.Register<ButtonSlider>();
    types.Register<TextBoxSlider>();
    types.Register<ValidateDateInputField>();
    types.Register<ValidateTimeInputField>();
    types.Register<CenteringToggleWithText>();
    types.Register<ImageResize>();
    types.Register<BackgroundHelperController>();
    types.Register<LoadingIcon>();
    types.Register<SetupAudioSession>();
    types.Register<LocalizationManager>();
    types.Register<Localize>();
    types.Register<ConfigStyle>();
    types.Register<SetIconFont>();
    RegisterArTypes(engine);
    RegisterScreenTypes(engine);
    Stylesheet::Install(engine.GetResources());
}

} // namespace app
