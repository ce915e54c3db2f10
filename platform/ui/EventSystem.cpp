/*
 * Routes input events to UI handlers. A press finds the topmost object under the pointer, resolves
 * which objects take the press, click and drag, and stores them in pointers_ by pointer id. Moves
 * and the release look that entry up, so they go to the objects chosen at the press even when the
 * pointer has left them. Text goes to the selected object, which each press sets anew.
 */
#include "platform/ui/EventSystem.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasWalk.h"
#include "platform/ui/PointerHandlers.h"

#include <algorithm>
#include <cmath>

namespace ui {

EventSystem* EventSystem::Current(engine::Engine& engine) {
    return engine.FindFirst<EventSystem>();
}

void EventSystem::RaycastAll(Vec2 point, std::vector<RaycastResult>& results) const {
    std::vector<Canvas*> canvases = RootCanvases(GetEngine());
    // The canvas drawn last is on top.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        // Canvases without a GraphicRaycaster are skipped, so nothing on them can be hit.
        if (auto* raycaster = (*it)->Object().GetComponent<GraphicRaycaster>()) {
            raycaster->Raycast(point, results);
        }
    }
}

bool EventSystem::IsPointerOverUi() const {
    for (const engine::Touch& touch : GetEngine().GetInput().Touches()) {
        std::vector<RaycastResult> hits;
        RaycastAll({touch.x, touch.y}, hits);
        if (!hits.empty()) {
            return true;
        }
    }
    return false;
}

engine::SceneObject* EventSystem::HitObject(Vec2 point) const {
    std::vector<RaycastResult> hits;
    RaycastAll(point, hits);
    // The results run from the topmost element down, so the first is the one that receives the
    // input.
    return hits.empty() ? nullptr : hits.front().object;
}

void EventSystem::SetSelected(engine::SceneObject* object) {
    engine::SceneObject* old = selected_.Get();
    if (old == object) {
        return;
    }
    // Stored before OnDeselect runs, so a handler that asks for Selected() already sees the new
    // object.
    selected_ = base::Ref<engine::SceneObject>(object);
    ForEachHandler<ITextInputHandler>(old, [](ITextInputHandler& h) { h.OnDeselect(); });
}

void EventSystem::OnFrame() {
    for (const device::DeviceEvent& event : GetEngine().GetInput().Events()) {
        Process(event);
    }
}

void EventSystem::Process(const device::DeviceEvent& event) {
    using Kind = device::DeviceEvent::Kind;
    switch (event.kind) {
    case Kind::PointerDown:
        PointerDown(event);
        break;
    case Kind::PointerMove:
        PointerMove(event);
        break;
    case Kind::PointerUp:
        PointerUp(event);
        break;
    case Kind::Text:
        ForEachHandler<ITextInputHandler>(selected_.Get(),
                                          [&](ITextInputHandler& h) { h.OnTextInput(event.text); });
        break;
    default:
        break;
    }
}

void EventSystem::PointerDown(const device::DeviceEvent& event) {
    PointerEventData data;
    data.pointerId = event.pointerId;
    data.button = event.button;
    data.position = data.pressPosition = {event.x, event.y};
    data.eligibleForClick = true;
    engine::SceneObject* hit = HitObject(data.position);

    // A press that finds no text input handler clears the selection, which ends text entry in the
    // old field.
    SetSelected(FindHandlerObject<ITextInputHandler>(hit));
    engine::SceneObject* down = FindHandlerObject<IPointerDownHandler>(hit);
    engine::SceneObject* click = FindHandlerObject<IPointerClickHandler>(hit);
    // A control that handles only clicks still counts as pressed, so it is also the target for the
    // release notification.
    data.pressed = base::Ref<engine::SceneObject>(down != nullptr ? down : click);
    data.clickTarget = base::Ref<engine::SceneObject>(click);
    data.dragTarget = base::Ref<engine::SceneObject>(FindHandlerObject<IDragHandler>(hit));
    // Replaces any entry left under the same id. Handlers get the stored entry, not the local
    // copy, so what they change in it is seen by later moves and the release.
    PointerEventData& stored = pointers_[event.pointerId] = data;
    ForEachHandler<IPointerDownHandler>(down,
                                        [&](IPointerDownHandler& h) { h.OnPointerDown(stored); });
}

void EventSystem::PointerMove(const device::DeviceEvent& event) {
    auto it = pointers_.find(event.pointerId);
    if (it == pointers_.end()) {
        return; // a hovering mouse: nothing is pressed
    }
    PointerEventData& data = it->second;
    const Vec2 position{event.x, event.y};
    // Taken before the position is overwritten, so it is the step since the last event and not
    // since the press.
    data.delta = position - data.position;
    data.position = position;
    engine::SceneObject* drag = data.dragTarget.Get();
    if (drag == nullptr) {
        return;
    }
    if (!data.dragging) {
        const Vec2 moved = position - data.pressPosition;
        // With the default threshold of 10, a move of (6, 8) measures exactly 10 and starts the
        // drag.
        if (std::hypot(moved.x, moved.y) < dragThreshold) {
            return;
        }
        data.dragging = true;
        // A drag that another control takes cancels the press and the click.
        if (data.pressed.Get() != drag) {
            ForEachHandler<IPointerUpHandler>(data.pressed.Get(),
                                              [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
            // Cleared so that the release does not send this object a second OnPointerUp.
            data.pressed.Reset();
        }
        // Starting a drag rules out the click even when the pressed control is the one that drags.
        data.eligibleForClick = false;
        ForEachHandler<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
    }
    // Also runs for the move that starts the drag, so OnDrag follows OnBeginDrag at once. The
    // target is read again because OnBeginDrag can change the event data.
    ForEachHandler<IDragHandler>(data.dragTarget.Get(), [&](IDragHandler& h) { h.OnDrag(data); });
}

void EventSystem::PointerUp(const device::DeviceEvent& event) {
    auto it = pointers_.find(event.pointerId);
    if (it == pointers_.end()) {
        return;
    }
    // Copied and erased before any handler runs: the handlers work on data that outlives the map
    // entry, and the press is already over if one of them feeds in another event.
    PointerEventData data = it->second;
    pointers_.erase(it);
    const Vec2 position{event.x, event.y};
    data.delta = position - data.position;
    data.position = position;
    ForEachHandler<IPointerUpHandler>(data.pressed.Get(),
                                      [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    // Looked up after the OnPointerUp calls, so it reflects whatever those handlers did to the UI.
    engine::SceneObject* clickAtRelease =
        FindHandlerObject<IPointerClickHandler>(HitObject(position));
    // The click needs the same handler object at press and release, though the pointer may have
    // moved between its child elements.
    if (data.eligibleForClick && clickAtRelease != nullptr &&
        clickAtRelease == data.clickTarget.Get()) {
        ForEachHandler<IPointerClickHandler>(
            clickAtRelease, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    }
    if (data.dragging) {
        ForEachHandler<IEndDragHandler>(data.dragTarget.Get(),
                                        [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
}

} // namespace ui
