#include "interface/BackButton.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"

void BackButton::Click() {
    AppManager::GetInstance()->GetInterfaceManager()->SetPreviousInterface();
}
