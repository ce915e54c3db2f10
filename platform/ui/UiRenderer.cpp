/*
 * Draws the root canvases into a framebuffer kept between calls. Each Render fits the buffer to
 * the screen, clears it, then lays out and draws one canvas after another; Screenshot saves what
 * the last Render left.
 */
#include "platform/ui/UiRenderer.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasWalk.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/Painter.h"
#include "platform/ui/PngWriter.h"

#include <cmath>

namespace ui {

void UiRenderer::Render() {
    const device::ScreenSize screen = engine_.GetDevice().GetScreenSize();
    if (framebuffer_.width != screen.width || framebuffer_.height != screen.height) {
        framebuffer_ = media::Image(std::max(0, screen.width), std::max(0, screen.height));
    }
    if (framebuffer_.Empty()) {
        return;
    }
    Painter painter(framebuffer_);
    painter.Clear(background);
    const float height = static_cast<float>(screen.height);
    // Layout space runs y up; the framebuffer's rows run down.
    const Affine2D flip{1.0, 0.0, 0.0, -1.0, 0.0, static_cast<double>(height)};
    std::vector<CanvasItem> items;
    for (Canvas* canvas : RootCanvases(engine_)) {
        // Layout runs before the graphics are collected, so clips and rectangles come from the new
        // positions.
        LayoutRebuilder::Rebuild(canvas->Object());
        items.clear();
        CollectGraphics(*canvas, items);
        for (const CanvasItem& item : items) {
            const RectTransform* rect = item.graphic->GetRect();
            if (rect == nullptr) {
                continue;
            }
            // The painter keeps its clip between items, so each item sets or resets it. The
            // flipped clip starts at its upper edge: y 100 with height 50 becomes row 450.
            if (item.clipped) {
                painter.SetClip({item.clip.x, height - (item.clip.y + item.clip.height),
                                 item.clip.width, item.clip.height});
            } else {
                painter.ResetClip();
            }
            DrawContext context{painter, flip * rect->LocalToScreen(), rect->LocalRect()};
            item.graphic->Draw(context);
        }
    }
    painter.ResetClip();
}

base::Status UiRenderer::Screenshot(const std::string& path) const {
    if (framebuffer_.Empty()) {
        return base::Status::Fail("screenshot " + path + ": nothing has been drawn yet");
    }
    return WritePng(framebuffer_, path);
}

} // namespace ui
