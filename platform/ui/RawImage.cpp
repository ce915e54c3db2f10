/*
 * Draws the local rectangle as a tinted texture, or as plain colour without one.
 */
#include "platform/ui/RawImage.h"

namespace ui {

void RawImage::Draw(DrawContext& context) {
    const Rect& r = context.localRect;
    const Affine2D& m = context.localToFramebuffer;
    // Local y points up, so the top corners take r.y + r.height.
    const Quad corners{m.Apply({r.x, r.y + r.height}), m.Apply({r.x + r.width, r.y + r.height}),
                       m.Apply({r.x + r.width, r.y}), m.Apply({r.x, r.y})};
    if (texture_ && !texture_->Empty()) {
        context.painter.DrawImage(*texture_, corners, DrawColor());
    } else {
        context.painter.FillQuad(corners, DrawColor());
    }
}

} // namespace ui
