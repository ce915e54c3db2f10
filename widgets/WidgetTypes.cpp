/*
 * Enters the widget components into the engine's type registry, one templated call per type, with
 * the type itself as the only input. A new component needs its header included here and its own
 * call below.
 */
#include "widgets/WidgetTypes.h"

#include "platform/engine/Engine.h"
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

void RegisterWidgetTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<CanvasScreenAutoFix>();
    types.Register<ButtonClickHold>();
    types.Register<UISelectHandler>();
    types.Register<EventsDelegate>();
    types.Register<ToggleButton>();
    types.Register<ButtonSlider>();
    types.Register<TextBoxSlider>();
    // The two input validators are registered separately because they are unrelated component
    // types with no common validator base. VoidEvent has no entry: it is an event, bound through
    // its FieldCodec.
    types.Register<ValidateDateInputField>();
    types.Register<ValidateTimeInputField>();
    types.Register<CenteringToggleWithText>();
    types.Register<ImageResize>();
    types.Register<BackgroundHelperController>();
    types.Register<LoadingIcon>();
    types.Register<SetupAudioSession>();
}
