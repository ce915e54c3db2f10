#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Vec2.h"

#include <vector>

namespace ui {

class Graphic;

struct RaycastResult {
    Graphic* graphic = nullptr;
    engine::SceneObject* object = nullptr;
    int sortingOrder = 0;
};

// Finds the graphics of its canvas under a screen point, topmost first. Graphics that are
// inactive, disabled, not raycast targets or clipped away by a mask at that point are skipped.
class GraphicRaycaster : public engine::ComponentOf<GraphicRaycaster> {
public:
    static constexpr std::string_view kTypeName = "GraphicRaycaster";

    void Raycast(Vec2 screenPoint, std::vector<RaycastResult>& results) const;
};

} // namespace ui
