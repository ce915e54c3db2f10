#pragma once

#include "platform/tracking/ArFrame.h"
#include "platform/ui/Graphic.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tracking {

// Draws the camera picture of the latest tracked frame over its rectangle (filling it, cut to
// its proportions), then every enabled mesh renderer of the scene as the AR camera sees it, so
// a plate's video stands on the plate. It sits on the lowest canvas, under the scene's panels.
class CameraBackground : public engine::ComponentOf<CameraBackground, ui::Graphic> {
public:
    static constexpr std::string_view kTypeName = "CameraBackground";
    static void Describe(engine::TypeBuilder<CameraBackground>&) {}

    CameraBackground() { raycastTarget = false; }

    // Takes the picture, camera and camera placement of this frame.
    void UpdateImage(const ArFrame& frame);
    const ArFrame& Frame() const { return frame_; }

    // Where a camera-frame pixel lands in the framebuffer for a destination rectangle.
    struct Mapping {
        float scale = 1.0f;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        cv::Point2f Apply(cv::Point2f p) const {
            return {offsetX + p.x * scale, offsetY + p.y * scale};
        }
    };
    static Mapping Fill(int frameWidth, int frameHeight, const ui::Rect& destination);

    void Draw(ui::DrawContext& context) override;

    // A picture the last Draw() laid over the camera picture: the object whose mesh carried
    // it, and where each corner of the picture (in its own pixels) landed in the framebuffer.
    struct DrawnPicture {
        std::string object;
        int width = 0;
        int height = 0;
        std::array<cv::Point2f, 4> source;
        std::array<cv::Point2f, 4> screen;
    };
    // Nearest last, as they were drawn.
    const std::vector<DrawnPicture>& Drawn() const { return drawn_; }

private:
    void DrawMeshes(media::Image& target, const ui::Rect& clip, const Mapping& mapping);
    // Scales the picture's part that lands on `wanted` into shown_ (black where it has none);
    // answers where its pixels landed.
    Mapping ScaleOnto(const cv::Rect& wanted, float scale, cv::Point placed);
    ArFrame frame_;
    std::vector<DrawnPicture> drawn_;
    // Which camera picture shown_ holds, scaled and placed for which rectangle.
    struct ShownPicture {
        const unsigned char* data = nullptr;
        long number = -1;
        cv::Rect wanted;
        cv::Point placed;
        cv::Size scaled;
        bool operator==(const ShownPicture&) const = default;
    };
    // A plane as the last frame drew it: its picture warped onto its place.
    struct WarpedPlane {
        std::shared_ptr<const media::Image> picture;
        std::array<cv::Point2f, 4> screen;
        cv::Rect area;
        cv::Mat warped;
        bool used = false;
    };
    // Work buffers kept between frames of the same size.
    cv::Mat scaled_;
    cv::Mat shown_;
    ShownPicture shownKey_;
    Mapping shownMapping_;
    std::unordered_map<const engine::SceneObject*, WarpedPlane> warpedPlanes_;
};

} // namespace tracking
