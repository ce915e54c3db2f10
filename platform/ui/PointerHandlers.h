#pragma once

#include "platform/ui/PointerEventData.h"

namespace ui {

// Controls take pointer notifications by implementing these; the event system delivers each
// to the first object, from the one under the pointer up through its ancestors, that has a
// component implementing it, and there to every such component.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& event) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& event) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& event) = 0;
};

class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& event) = 0;
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& event) = 0;
};

class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& event) = 0;
};

// Typed text reaches the selected object's handler (the input field that has the focus).
class ITextInputHandler {
public:
    virtual ~ITextInputHandler() = default;
    virtual void OnTextInput(const std::string& text) = 0;
    virtual void OnDeselect() {}
};

// Finds the object that handles H for a hit on `object`: itself or its nearest ancestor.
template <class H> engine::SceneObject* FindHandlerObject(engine::SceneObject* object) {
    for (engine::SceneObject* o = object; o != nullptr; o = o->Parent()) {
        for (const auto& c : o->Components()) {
            if (dynamic_cast<H*>(c.get()) != nullptr && c->IsActiveAndEnabled()) {
                return o;
            }
        }
    }
    return nullptr;
}

// Calls `call` on every enabled component of `object` that implements H.
template <class H, class F> void ForEachHandler(engine::SceneObject* object, F&& call) {
    if (object == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < object->Components().size(); ++i) {
        engine::Component* c = object->Components()[i].get();
        if (auto* handler = dynamic_cast<H*>(c); handler != nullptr && c->IsActiveAndEnabled()) {
            call(*handler);
        }
    }
}

} // namespace ui
