/*
 * Steps the interface manager back on a click, or does nothing without one.
 */
#include "interface/BackButton.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"

void BackButton::Click() {
    if (InterfaceManager* screens = AppManager::GetInstance()->GetInterfaceManager()) {
        screens->SetPreviousInterface();
    }
}
