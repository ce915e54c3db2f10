/*
 * Hit-tests one canvas by walking its collected graphics backwards, so the last one collected is
 * reported first. Hits are appended to results, which is not cleared, so one list can gather
 * several canvases.
 */
#include "platform/ui/GraphicRaycaster.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasWalk.h"
#include "platform/ui/Graphic.h"

namespace ui {

void GraphicRaycaster::Raycast(Vec2 point, std::vector<RaycastResult>& results) const {
    Canvas* canvas = Object().GetComponent<Canvas>();
    if (canvas == nullptr || !IsActiveAndEnabled()) {
        return;
    }
    std::vector<CanvasItem> items;
    CollectGraphics(*canvas, items);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Graphic& graphic = *it->graphic;
        if (!graphic.raycastTarget || !graphic.IsActiveAndEnabled()) {
            continue;
        }
        // The clip's edges count as inside. This runs before the rectangle test because a
        // graphic's own rectangle knows nothing of the clip.
        if (it->clipped && (point.x < it->clip.x || point.x > it->clip.x + it->clip.width ||
                            point.y < it->clip.y || point.y > it->clip.y + it->clip.height)) {
            continue;
        }
        const RectTransform* rect = graphic.GetRect();
        if (rect != nullptr && rect->ContainsScreenPoint(point)) {
            results.push_back(RaycastResult{&graphic, &graphic.Object(), canvas->sortingOrder});
        }
    }
}

} // namespace ui
