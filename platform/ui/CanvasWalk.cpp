/*
 * Finds the canvases to draw and flattens each one's object tree into a list of graphics. Walk
 * goes depth first and hands the mask clip down as it descends, so the order of the list is the
 * drawing order.
 */
#include "platform/ui/CanvasWalk.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <limits>

namespace ui {
namespace {

// The upright box around the four corners; for a rotated rectangle it is larger than the rectangle
// itself.
Rect ScreenBounds(const RectTransform& rect) {
    float minX = std::numeric_limits<float>::max();
    float minY = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX;
    for (Vec2 p : rect.ScreenCorners()) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The clip is passed by value, so a mask narrows it for its own subtree and leaves its siblings
// alone.
void Walk(engine::SceneObject& object, bool clipped, Rect clip, std::vector<CanvasItem>& out) {
    if (!object.ActiveSelf() || object.IsDestroying()) {
        return;
    }
    for (const auto& c : object.Components()) {
        if (auto* graphic = dynamic_cast<Graphic*>(c.get());
            graphic != nullptr && graphic->IsEnabled()) {
            // Added before this object's mask is looked at, so a mask clips the children but not
            // graphics on its own object.
            out.push_back(CanvasItem{graphic, clipped, clip});
        }
    }
    if (object.GetComponent<RectMask>() != nullptr) {
        if (const auto* rect = object.GetComponent<RectTransform>()) {
            const Rect bounds = ScreenBounds(*rect);
            // Nested masks only shrink the area: 0..100 with 60..160 leaves 60..100.
            clip = clipped ? Rect::Intersect(clip, bounds) : bounds;
            clipped = true;
        }
    }
    for (std::size_t i = 0; i < object.Children().size(); ++i) {
        Walk(*object.Children()[i], clipped, clip, out);
    }
}

} // namespace

std::vector<Canvas*> RootCanvases(engine::Engine& engine) {
    std::vector<Canvas*> roots;
    for (Canvas* canvas : engine.FindAll<Canvas>()) {
        bool nested = false;
        for (engine::SceneObject* o = canvas->Object().Parent(); o != nullptr && !nested;
             o = o->Parent()) {
            // A disabled canvas higher up still makes this one nested.
            nested = o->GetComponent<Canvas>() != nullptr;
        }
        if (!nested && canvas->IsEnabled()) {
            roots.push_back(canvas);
        }
    }
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    return roots;
}

void CollectGraphics(Canvas& canvas, std::vector<CanvasItem>& out) {
    // Walk tests only each object's own active flag, so inactive ancestors above the canvas have
    // to be caught here.
    if (!canvas.Object().ActiveInHierarchy()) {
        return;
    }
    Walk(canvas.Object(), false, {}, out);
}

} // namespace ui
