/*
 * Leaves the splash screen for the same home interface by one of two routes: directly from OnInit
 * when appWasInit is set, otherwise after a frame task's wait.
 */
#include "screens/SplashScreenView.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"

void SplashScreenView::OnInit() {
    _appManager = base::Ref<AppManager>(AppManager::GetInstance());
    if (AppManager::appWasInit) {
        interfaceManager()->SetInterface(_homeInterface, false, true);
        return;
    }
    StartTask(SplashScreen());
}

engine::FrameTask SplashScreenView::SplashScreen() {
    co_await engine::WaitSeconds(_splashScreenSeconds);
    interfaceManager()->SetInterface(_homeInterface, false, true);
}
