/*
 * Registers this folder's three view component types with the engine's type registry; the engine
 * passed in must already exist.
 */
#include "screens/ScreenTypes.h"

#include "platform/engine/Engine.h"
#include "screens/MenuView.h"
#include "screens/SplashScreenView.h"
#include "screens/TextView.h"

void RegisterScreenTypes(engine::Engine& engine) {
    engine.Types().Register<SplashScreenView>();
    engine.Types().Register<MenuView>();
    engine.Types().Register<TextView>();
}
