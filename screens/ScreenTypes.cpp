#include "screens/ScreenTypes.h"

#include "platform/engine/Engine.h"
#include "screens/SplashScreenView.h"

void RegisterScreenTypes(engine::Engine& engine) {
    engine.Types().Register<SplashScreenView>();
}
