/*
 * Turns the open and close messages into hooks that a derived view overrides, and tests the first
 * touch against the view's canvas. Both managers are fetched at the first opening, so a view can
 * use them from OnInit onwards but not earlier.
 */
#include "interface/ViewBase.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"
#include "localization/LocalizationManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"

void ViewBase::interfaceManager(InterfaceManager* manager) {
    interfaceManager_ = base::Ref<InterfaceManager>(manager);
}

void ViewBase::localizationManager(LocalizationManager* manager) {
    localizationManager_ = base::Ref<LocalizationManager>(manager);
}

void ViewBase::_SendOpened() {
    // Needs the AppManager instance to exist. The flag is set after OnInit, so wasInitialized() is
    // still false inside it.
    if (!wasInitialized_) {
        interfaceManager(AppManager::GetInstance()->GetInterfaceManager());
        localizationManager(AppManager::GetInstance()->GetLocalizationManager());
        OnInit();
        wasInitialized_ = true;
    }
    OnOpened();
}

void ViewBase::_SendClosed(const std::any&) {
    OnClosed();
}

bool ViewBase::IsCanvasButtonPressed() {
    // Nothing assigns these in the scene set-up: the canvas holding the view and the scene's
    // event system serve.
    if (!m_GraphicRayCaster) {
        // Takes the nearest raycaster at or above the view and keeps it, so later calls skip the
        // walk.
        for (engine::SceneObject* o = &Object(); o != nullptr; o = o->Parent()) {
            if (auto* raycaster = o->GetComponent<ui::GraphicRaycaster>()) {
                m_GraphicRayCaster = base::Ref<ui::GraphicRaycaster>(raycaster);
                break;
            }
        }
    }
    if (!m_EventSystem) {
        m_EventSystem = base::Ref<ui::EventSystem>(ui::EventSystem::Current(GetEngine()));
    }
    const auto& touches = GetEngine().GetInput().Touches();
    if (!m_GraphicRayCaster || !m_EventSystem || touches.empty()) {
        return false;
    }
    m_PointerEventData = ui::PointerEventData{};
    m_PointerEventData.position = {touches.front().x, touches.front().y};
    std::vector<ui::RaycastResult> hits;
    m_GraphicRayCaster->Raycast(m_PointerEventData.position, hits);
    for (const ui::RaycastResult& hit : hits) {
        // A button counts only on the hit object itself, while a toggle also counts on a parent,
        // so touching a graphic inside a toggle is enough.
        if (hit.object->GetComponent<ui::Button>() != nullptr) {
            return true;
        }
        for (engine::SceneObject* o = hit.object; o != nullptr; o = o->Parent()) {
            if (o->GetComponent<ui::Toggle>() != nullptr) {
                return true;
            }
        }
    }
    return false;
}
