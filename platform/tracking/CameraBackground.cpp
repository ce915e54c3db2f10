/*
 * Paints the latest camera picture into the framebuffer and lays the scene's textured planes over
 * it in perspective. Draw computes the visible rectangle, has the picture scaled for it, then
 * passes the resulting pixel mapping to the mesh step, so planes line up with the picture as it
 * was really placed. Both steps keep their results between draws and redo them only when their
 * inputs change. UpdateImage must have supplied a frame with a picture first; until then the area
 * is black and no plane is drawn.
 */
#include "platform/tracking/CameraBackground.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/MeshFilter.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace tracking {

namespace {

// Shares the image's pixels instead of copying them, so writes reach the image and the result is
// valid only while its buffer stays allocated at that size.
cv::Mat Wrap(media::Image& image) {
    return {image.height, image.width, CV_8UC4, image.rgba.data()};
}

// Blends src (RGBA, alpha marking coverage) over dst with an extra opacity.
void BlendOver(const cv::Mat& src, cv::Mat& dst, float opacity) {
    // Opacity counts in 256ths so that full opacity keeps alpha exact: 255 * 256 >> 8 is 255, and
    // half opacity gives 255 * 128 >> 8 = 127.
    const int scale = static_cast<int>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
    for (int y = 0; y < src.rows; ++y) {
        const std::uint8_t* s = src.ptr<std::uint8_t>(y);
        std::uint8_t* d = dst.ptr<std::uint8_t>(y);
        for (int x = 0; x < src.cols; ++x, s += 4, d += 4) {
            const int a = (s[3] * scale) >> 8;
            if (a == 0) {
                continue;
            }
            if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to nearest: 200 over 100 at alpha 127 is (25400 + 12800 + 127)
                // / 255 = 150.
                d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            }
            d[3] = 255;
        }
    }
}

} // namespace

void CameraBackground::UpdateImage(const ArFrame& frame) {
    frame_ = frame;
}

CameraBackground::Mapping CameraBackground::Fill(int frameWidth, int frameHeight,
                                                 const ui::Rect& destination) {
    Mapping m;
    if (frameWidth <= 0 || frameHeight <= 0) {
        return m;
    }
    // The larger ratio fills both sides and lets the other overflow. A 640x480 picture in a
    // 1080x1920 area has ratios 1.6875 and 4, so it becomes 2560 wide with offsetX -740, cutting
    // both sides equally.
    m.scale = std::max(destination.width / static_cast<float>(frameWidth),
                       destination.height / static_cast<float>(frameHeight));
    m.offsetX = destination.x + (destination.width - frameWidth * m.scale) / 2.0f;
    m.offsetY = destination.y + (destination.height - frameHeight * m.scale) / 2.0f;
    return m;
}

void CameraBackground::Draw(ui::DrawContext& context) {
    // Cleared before the early returns, so a draw that shows nothing also reports no pictures.
    drawn_.clear();
    media::Image& target = context.painter.Target();
    // The rectangle in framebuffer pixels (the camera view is never rotated).
    const ui::Vec2 a =
        context.localToFramebuffer.Apply({context.localRect.Left(), context.localRect.Top()});
    const ui::Vec2 b =
        context.localToFramebuffer.Apply({context.localRect.Right(), context.localRect.Bottom()});
    // Minimum and absolute difference keep the rectangle valid when the transform flips an axis.
    const ui::Rect area{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                        std::abs(b.y - a.y)};
    const ui::Rect clip = ui::Rect::Intersect(area, context.painter.Clip());
    // Edges round outwards so that partly covered pixels are painted as well.
    const int x0 = static_cast<int>(std::floor(clip.Left()));
    const int y0 = static_cast<int>(std::floor(clip.Top()));
    const int x1 = std::min(target.width, static_cast<int>(std::ceil(clip.Right())));
    const int y1 = std::min(target.height, static_cast<int>(std::ceil(clip.Bottom())));
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    if (frame_.image.empty()) {
        context.painter.FillRect(clip, ui::Color::Black());
        return;
    }
    const Mapping fill = Fill(frame_.image.cols, frame_.image.rows, area);
    const cv::Size scaledSize(std::max(1, cvRound(frame_.image.cols * fill.scale)),
                              std::max(1, cvRound(frame_.image.rows * fill.scale)));
    const cv::Point placed(cvRound(fill.offsetX), cvRound(fill.offsetY));
    const cv::Rect wanted(x0, y0, x1 - x0, y1 - y0);
    cv::Mat framebuffer = Wrap(target);
    // The scene draws faster than the camera gives pictures: a picture already scaled for
    // this place is only copied again.
    const ShownPicture key{frame_.image.data, frame_.number, wanted, placed, scaledSize};
    // A new picture, a moved rectangle or another size changes the key and forces a rescale; the
    // mapping is stored with it because the planes need it on reused draws too.
    if (key != shownKey_ || shown_.empty()) {
        shownMapping_ = ScaleOnto(wanted, fill.scale, placed);
        shownKey_ = key;
    }
    // Planes are blended into the framebuffer afterwards, never into shown_, which keeps the
    // stored picture bare for the next draw.
    shown_.copyTo(framebuffer(wanted));
    DrawMeshes(target,
               ui::Rect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                        static_cast<float>(y1 - y0)},
               shownMapping_);
}

CameraBackground::Mapping CameraBackground::ScaleOnto(const cv::Rect& wanted, float scale,
                                                      cv::Point placed) {
    // Only the part of the picture that lands on the wanted rectangle is scaled (a plain
    // resize is several times cheaper than a general warp), with two pixels more on each side
    // so that its edges interpolate as the whole picture would.
    const double s = scale;
    // Converts framebuffer pixels back to picture pixels through their centres. At scale 2 with
    // the picture at 0, pixels 100 to 200 need 49 to 100, widened to 47 to 102; the returned end
    // is exclusive, 103, and both ends are held within the picture.
    const auto range = [s](int from, int to, int at, int size) {
        const int first = static_cast<int>(std::floor((from - at + 0.5) / s - 0.5)) - 2;
        const int last = static_cast<int>(std::ceil((to - at + 0.5) / s - 0.5)) + 2;
        return std::pair{std::max(0, first), std::min(size, last + 1)};
    };
    const auto [sx0, sx1] = range(wanted.x, wanted.x + wanted.width, placed.x, frame_.image.cols);
    const auto [sy0, sy1] = range(wanted.y, wanted.y + wanted.height, placed.y, frame_.image.rows);
    shown_.create(wanted.size(), CV_8UC4);
    // Where a camera pixel centre lands: resizing maps pixel areas, so centres move by half a
    // pixel of each size.
    Mapping mapping;
    mapping.scale = scale;
    // At scale 2 the first camera pixel covers framebuffer pixels 0 and 1, so its centre lands at
    // 0.5, which is 0.5 * 2 - 0.5.
    mapping.offsetX = static_cast<float>(placed.x) + 0.5f * scale - 0.5f;
    mapping.offsetY = static_cast<float>(placed.y) + 0.5f * scale - 0.5f;
    if (sx1 <= sx0 || sy1 <= sy0) {
        shown_.setTo(cv::Scalar(0, 0, 0, 255));
        return mapping;
    }
    cv::resize(frame_.image(cv::Rect(sx0, sy0, sx1 - sx0, sy1 - sy0)), scaled_, cv::Size(), s, s,
               cv::INTER_LINEAR);
    // The scaled part can only be copied to a whole pixel, so its corner is rounded here and the
    // mapping below takes up the difference.
    const cv::Point at(placed.x + cvRound(sx0 * s), placed.y + cvRound(sy0 * s));
    const cv::Rect covered = wanted & cv::Rect(at, scaled_.size());
    // Black goes down first where the picture leaves a gap, since shown_ may still hold older
    // pixels.
    if (covered != wanted) {
        shown_.setTo(cv::Scalar(0, 0, 0, 255));
    }
    if (!covered.empty()) {
        // The same rectangle is expressed once relative to the scaled part and once relative to
        // shown_, so the two regions have equal size.
        cv::cvtColor(scaled_(covered - at), shown_(covered - wanted.tl()), cv::COLOR_BGR2RGBA);
    }
    // The part's own origin, to the sub-pixel.
    mapping.offsetX = static_cast<float>(at.x - sx0 * s + 0.5 * s - 0.5);
    // With scale 1.25 and a part starting at 47, the exact corner 58.75 was rounded to 59, so the
    // offset becomes 59 - 58.75 + 0.625 - 0.5 = 0.375 instead of 0.125.
    mapping.offsetY = static_cast<float>(at.y - sy0 * s + 0.5 * s - 0.5);
    return mapping;
}

// Works in two passes: the first projects each plane and keeps those in front of the camera, the
// second warps and blends them from far to near. The clip must hold whole pixel values inside the
// target, as Draw passes it.
void CameraBackground::DrawMeshes(media::Image& target, const ui::Rect& clip,
                                  const Mapping& mapping) {
    struct Item {
        float depth;
        std::shared_ptr<const media::Image> picture;
        std::array<cv::Point2f, 4> screen;
        std::array<cv::Point2f, 4> source;
        float opacity;
        const engine::SceneObject* object;
    };
    std::vector<Item> items;
    const engine::Matrix4 toCamera = frame_.cameraWorld.InverseAffine();
    const CameraIntrinsics& k = frame_.intrinsics;
    for (engine::MeshRenderer* renderer : GetEngine().FindAll<engine::MeshRenderer>()) {
        if (!renderer->IsEnabled() || !renderer->picture) {
            continue;
        }
        const auto* filter = renderer->Object().GetComponent<engine::MeshFilter>();
        const auto* transform = renderer->Object().GetComponent<engine::Transform>();
        // A renderer without a mesh filter is drawn as a plain quad.
        const auto mesh = engine::Mesh::Builtin(filter != nullptr ? filter->mesh : "Quad");
        if (transform == nullptr || !mesh) {
            continue;
        }
        std::shared_ptr<const media::Image> picture = renderer->picture();
        if (!picture || picture->Empty()) {
            continue;
        }
        const engine::Matrix4 toView = toCamera * transform->WorldMatrix();
        Item item{0.0f, std::move(picture), {}, {}, renderer->opacity, &renderer->Object()};
        bool inFront = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const engine::Mesh::Vertex& v = mesh->vertices[i];
            const engine::Vector3 p = toView.TransformPoint(v.position);
            // One corner at or behind the camera drops the whole plane, because dividing by its
            // depth would give no usable screen position.
            if (p.z <= 1e-4f) {
                inFront = false;
                break;
            }
            // Sums to the mean corner depth, the sorting key: corners at 1, 1, 3 and 3 give 2.
            item.depth += p.z / 4.0f;
            const cv::Point2f pixel(static_cast<float>(k.fx * p.x / p.z + k.cx),
                                    static_cast<float>(k.fy * p.y / p.z + k.cy));
            item.screen[i] = mapping.Apply(pixel);
            // Texture v runs upwards while picture rows run downwards, so v = 1 is row 0 and v = 0
            // the bottom edge.
            item.source[i] = cv::Point2f(v.u * static_cast<float>(item.picture->width),
                                         (1.0f - v.v) * static_cast<float>(item.picture->height));
        }
        if (inFront) {
            items.push_back(std::move(item));
        }
    }
    // The farthest first, so nearer planes cover them.
    std::sort(items.begin(), items.end(),
              [](const Item& p, const Item& q) { return p.depth > q.depth; });
    cv::Mat framebuffer = Wrap(target);
    // Each plane visible in this draw sets its mark again; entries left unmarked are erased at the
    // end, which also clears out keys of objects no longer drawn.
    for (auto& [object, plane] : warpedPlanes_) {
        plane.used = false;
    }
    for (const Item& item : items) {
        float left = item.screen[0].x, right = left, top = item.screen[0].y, bottom = top;
        for (const cv::Point2f& p : item.screen) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        const int x0 = std::max(static_cast<int>(std::floor(left)), static_cast<int>(clip.Left()));
        const int y0 = std::max(static_cast<int>(std::floor(top)), static_cast<int>(clip.Top()));
        const int x1 =
            std::min(static_cast<int>(std::ceil(right)) + 1, static_cast<int>(clip.Right()));
        const int y1 =
            std::min(static_cast<int>(std::ceil(bottom)) + 1, static_cast<int>(clip.Bottom()));
        if (x1 <= x0 || y1 <= y0) {
            continue;
        }
        // The scene draws more often than the videos and the camera change: a plane whose
        // picture and place are those of the last frame is not warped again.
        const cv::Rect area(x0, y0, x1 - x0, y1 - y0);
        // Creates an empty entry for an object seen for the first time, whose empty warped buffer
        // then forces a warp.
        WarpedPlane& plane = warpedPlanes_[item.object];
        plane.used = true;
        // Pictures are compared by pointer, and the stored shared pointer keeps the old one alive
        // so its address cannot be reused meanwhile. Opacity is not compared, since it is applied
        // while blending and a fade needs no new warp.
        if (plane.picture != item.picture || plane.screen != item.screen || plane.area != area ||
            plane.warped.empty()) {
            std::array<cv::Point2f, 4> local = item.screen;
            for (cv::Point2f& p : local) {
                // Corners are moved relative to the visible area, so the warp fills a buffer of
                // just that size.
                p -= cv::Point2f(static_cast<float>(x0), static_cast<float>(y0));
            }
            const cv::Mat h = cv::getPerspectiveTransform(item.source.data(), local.data());
            // OpenCV's constructor takes a mutable pointer, but the warp only reads from this
            // source.
            const cv::Mat source(item.picture->height, item.picture->width, CV_8UC4,
                                 const_cast<std::uint8_t*>(item.picture->rgba.data()));
            // Pixels outside the picture get alpha 0, which the blend skips, leaving the camera
            // picture visible around a slanted plane.
            cv::warpPerspective(source, plane.warped, h, area.size(), cv::INTER_LINEAR,
                                cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
            plane.picture = item.picture;
            plane.screen = item.screen;
            plane.area = area;
        }
        cv::Mat roi = framebuffer(area);
        BlendOver(plane.warped, roi, item.opacity);
        // Recorded only for planes with a visible area; the corners are the uncut ones and may lie
        // outside the clip.
        drawn_.push_back({item.object->Path(), item.picture->width, item.picture->height,
                          item.source, item.screen});
    }
    // A plane not drawn in this frame lets its picture go.
    std::erase_if(warpedPlanes_, [](const auto& entry) { return !entry.second.used; });
}

} // namespace tracking
