#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"

class InterfaceManager;
class LocalizationManager;

// The base of every screen's view. The interface manager's "_SendOpened" and "_SendClosed"
// become the view's one-time OnInit (before its first opening), OnOpened and OnClosed.
class ViewBase : public engine::ComponentOf<ViewBase> {
public:
    static constexpr std::string_view kTypeName = "ViewBase";
    static void Describe(engine::TypeBuilder<ViewBase>& t) {
        t.Method("_SendOpened", &ViewBase::_SendOpened);
        t.Method("_SendClosed", &ViewBase::_SendClosed);
    }

    void _SendOpened();
    void _SendClosed(const std::any& ignored);

    InterfaceManager* interfaceManager() const { return interfaceManager_.Get(); }
    void interfaceManager(InterfaceManager* manager);
    LocalizationManager* localizationManager() const { return localizationManager_.Get(); }
    void localizationManager(LocalizationManager* manager);
    bool wasInitialized() const { return wasInitialized_; }

    // The T on this view's object, added when there is none.
    template <class T> T* GetController() {
        if (T* found = Object().GetComponent<T>()) {
            return found;
        }
        return &Object().AddComponent<T>();
    }

    // Whether the pointer is over a button, or inside something with a toggle.
    bool IsCanvasButtonPressed();

protected:
    virtual void OnInit() {}
    virtual void OnOpened() {}
    virtual void OnClosed() {}

private:
    base::Ref<InterfaceManager> interfaceManager_;
    base::Ref<LocalizationManager> localizationManager_;
    bool wasInitialized_ = false;
    base::Ref<ui::GraphicRaycaster> m_GraphicRayCaster;
    ui::PointerEventData m_PointerEventData;
    base::Ref<ui::EventSystem> m_EventSystem;
};
