#include "widgets/BackgroundHelperController.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"
#include "platform/ui/Image.h"

void BackgroundHelperController::OnFirstFrame() {
    instance_ = base::Ref<BackgroundHelperController>(this);
    InterfaceManager* screens = AppManager::GetInstance()->GetInterfaceManager();
    interfaceManager_ = base::Ref<InterfaceManager>(screens);
    if (screens == nullptr) {
        return;
    }
    // The listener goes with this controller. It is not removed by id: a later scene's
    // screen list replaces the event, ids included, and an id could then name another's.
    screens->onChangeInterface.AddFor(*this,
                                      [this](const std::string& name) { SetBackground(name); });
    if (const InterfaceManager::InterfaceObject* current = screens->CurrentInterface()) {
        SetBackground(current->name);
    }
}

void BackgroundHelperController::SetBackground(const std::string& interfaceName) {
    ui::Image* background = Object().GetComponent<ui::Image>();
    if (background == nullptr) {
        return;
    }
    for (const BackgroundHelper& helper : backgroundHelpers) {
        if (helper.interfaceName == interfaceName) {
            background->color = helper.color;
        }
    }
}
