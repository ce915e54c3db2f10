#pragma once

#include "platform/media/Image.h"
#include "platform/ui/Affine2D.h"
#include "platform/ui/AlphaMask.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageFill.h"
#include "platform/ui/Quad.h"
#include "platform/ui/Rect.h"
#include "platform/ui/detail/Raster.h"

namespace ui {

// Draws into an RGBA framebuffer on the CPU. A shape covers a pixel when the pixel's centre
// lies inside it (left and top edges inclusive), so shapes that share an edge never draw a
// pixel twice. Everything except Clear blends source-over and stays inside the clip rectangle.
// Images are sampled bilinearly with clamped edges; a tint multiplies the sampled colour.
class Painter {
public:
    explicit Painter(media::Image& target);

    media::Image& Target() { return target_; }

    // Limits drawing to the pixels whose centres lie in the rectangle and in the framebuffer.
    void SetClip(const Rect& clip);
    void ResetClip();
    // The clip as whole pixels.
    Rect Clip() const;

    // Sets every pixel of the framebuffer, ignoring the clip and without blending.
    void Clear(Color color);

    void FillRect(const Rect& rect, Color color);
    // Fills the image of the unit square under the map: a rotated or sheared rectangle.
    void FillQuad(const Affine2D& unitToTarget, Color color);
    void FillQuad(const Quad& corners, Color color);

    // The unit square of the image, (0,0) its top-left corner and (1,1) its bottom-right, is
    // mapped to the framebuffer by the rectangle, map or corners.
    void DrawImage(const media::Image& source, const Rect& destination, Color tint = Color::White(),
                   const ImageFill& fill = {});
    void DrawImage(const media::Image& source, const Affine2D& unitToTarget,
                   Color tint = Color::White(), const ImageFill& fill = {});
    void DrawImage(const media::Image& source, const Quad& corners, Color tint = Color::White(),
                   const ImageFill& fill = {});
    // As DrawImage, showing only the source rectangle (in source pixels) of the image, as for a
    // sprite in an atlas; sampling never reads outside that rectangle.
    void DrawImageRegion(const media::Image& source, const Rect& sourceRect,
                         const Affine2D& unitToTarget, Color tint = Color::White(),
                         const ImageFill& fill = {});
    void DrawImageRegion(const media::Image& source, const Rect& sourceRect, const Quad& corners,
                         Color tint = Color::White(), const ImageFill& fill = {});

    // Blends the colour through a coverage mask whose top-left pixel lands on (x, y).
    void DrawMask(const AlphaMask& mask, int x, int y, Color color);

private:
    void FillPolygon(const detail::PointD* points, int count, Color color);
    // The target polygon, when given, is the unit polygon's exact image under the map, so
    // triangles that share an edge in the target also share it bit for bit.
    void DrawTexturedPolygon(const media::Image& source, const Rect& sourceRect,
                             const detail::PointD* unitPolygon, const detail::PointD* targetPolygon,
                             int count, const Affine2D& unitToTarget, Color tint,
                             const ImageFill& fill);

    media::Image& target_;
    detail::PixelBox clip_;
};

} // namespace ui
