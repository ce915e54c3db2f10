#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/PointerEventData.h"

#include <map>
#include <vector>

namespace ui {

// Turns the frame's pointer and key input into notifications for the controls: pointer down
// and up go to the control under the press, a click to the control under both press and
// release, a drag (once the pointer moved dragThreshold pixels) to the control that drags,
// and typed text to the selected input field. One lives in each scene.
class EventSystem : public engine::ComponentOf<EventSystem> {
public:
    static constexpr std::string_view kTypeName = "EventSystem";
    static void Describe(engine::TypeBuilder<EventSystem>& t) {
        t.Field("dragThreshold", &EventSystem::dragThreshold);
    }

    float dragThreshold = 10.0f;

    // The event system of the loaded scenes, if any.
    static EventSystem* Current(engine::Engine& engine);

    // Every UI element under the screen point, topmost first, over all canvases.
    void RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& results) const;
    // Whether a pointer is on the screen over any UI element.
    bool IsPointerOverUi() const;
    engine::SceneObject* Selected() const { return selected_.Get(); }
    void SetSelected(engine::SceneObject* object);

    // Handles one input event; OnFrame feeds it the frame's events in order.
    void Process(const device::DeviceEvent& event);

protected:
    void OnFrame() override;

private:
    engine::SceneObject* HitObject(Vec2 point) const;
    void PointerDown(const device::DeviceEvent& event);
    void PointerMove(const device::DeviceEvent& event);
    void PointerUp(const device::DeviceEvent& event);

    std::map<int, PointerEventData> pointers_;
    base::Ref<engine::SceneObject> selected_;
};

} // namespace ui
