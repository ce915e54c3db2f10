/*
 * Each time the component is enabled, waits `delay` seconds, then switches the interface to
 * `screen`.
 */
#include "app/ScreenOpener.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"

void ScreenOpener::OnEnable() {
    StartTask(Open());
}

engine::FrameTask ScreenOpener::Open() {
    co_await engine::WaitSeconds(delay);
    AppManager::GetInstance()->GetInterfaceManager()->SetInterface(screen);
}
