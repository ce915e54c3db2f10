/*
 * Runs layout controllers over an object tree and answers preferred sizes. Rebuild makes a full
 * horizontal pass before the vertical one, so heights can depend on widths already settled. Within
 * each pass a parent acts before its children, which then read the size it gave them.
 */
#include "platform/ui/LayoutRebuilder.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutController.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>

namespace ui {
namespace {

// Visits an object's self controllers, then its other controllers, then its children. An inactive
// object cuts off its whole subtree.
template <class F> void ForEachController(engine::SceneObject& object, F&& step) {
    if (!object.ActiveInHierarchy()) {
        return;
    }
    for (bool self : {true, false}) {
        // Indexing with the size read on each turn holds no iterator across a step that adds
        // components.
        for (std::size_t i = 0; i < object.Components().size(); ++i) {
            engine::Component* c = object.Components()[i].get();
            auto* controller = dynamic_cast<ILayoutController*>(c);
            if (controller != nullptr && c->IsActiveAndEnabled() &&
                (dynamic_cast<ILayoutSelfController*>(c) != nullptr) == self) {
                step(*controller);
            }
        }
    }
    for (std::size_t i = 0; i < object.Children().size(); ++i) {
        ForEachController(*object.Children()[i], step);
    }
}

// The largest opinion among enabled components wins: 80 from one and 120 from another give 120,
// and -1 remains when none has one. A component that is both a layout element and a graphic is
// asked once, as a layout element.
template <class Get> float Preferred(engine::SceneObject& object, Get get) {
    float best = -1.0f;
    for (const auto& c : object.Components()) {
        if (!c->IsActiveAndEnabled()) {
            continue;
        }
        if (auto* element = dynamic_cast<ILayoutElement*>(c.get())) {
            best = std::max(best, get(*element));
        } else if (auto* graphic = dynamic_cast<Graphic*>(c.get())) {
            best = std::max(best, get(*graphic));
        }
    }
    return best;
}

} // namespace

void LayoutRebuilder::Rebuild(engine::SceneObject& root) {
    // A second round settles sizes that a controller lower in the tree set after a group
    // above it had already read them (an aspect fitter inside a layout group).
    for (int round = 0; round < 2; ++round) {
        ForEachController(root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
        ForEachController(root, [](ILayoutController& c) { c.SetLayoutVertical(); });
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    Rebuild(root.Object());
}

float LayoutRebuilder::PreferredWidth(engine::SceneObject& object) {
    // The lambda is generic because ILayoutElement and Graphic are separate types that merely
    // share the method name.
    return Preferred(object, [](auto& e) { return e.PreferredWidth(); });
}

float LayoutRebuilder::PreferredHeight(engine::SceneObject& object) {
    return Preferred(object, [](auto& e) { return e.PreferredHeight(); });
}

} // namespace ui
