#pragma once

#include "platform/ui/Vec2.h"

namespace ui {

// Where the four corners of an image land in the framebuffer. A quad that is not a
// parallelogram is drawn as two triangles split along the top-left to bottom-right diagonal,
// as a GPU would draw it.
struct Quad {
    Vec2 topLeft;
    Vec2 topRight;
    Vec2 bottomRight;
    Vec2 bottomLeft;
};

} // namespace ui
