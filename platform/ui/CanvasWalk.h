#pragma once

#include "platform/ui/Rect.h"

#include <vector>

namespace engine {
class Engine;
}

namespace ui {

class Canvas;
class Graphic;

// One graphic in drawing order, with the screen-space clip of the masks above it.
struct CanvasItem {
    Graphic* graphic = nullptr;
    bool clipped = false;
    Rect clip; // screen pixels, y up: x, y is the lower-left corner
};

// The canvases at the top of their trees, lowest sortingOrder first (scene order on ties).
std::vector<Canvas*> RootCanvases(engine::Engine& engine);
// The active, enabled graphics of a canvas in drawing order: parents before children,
// siblings in order; later ones draw over earlier ones.
void CollectGraphics(Canvas& canvas, std::vector<CanvasItem>& out);

} // namespace ui
