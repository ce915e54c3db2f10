#pragma once

#include "platform/media/Image.h"
#include "platform/ui/Graphic.h"

#include <memory>

namespace ui {

// A texture given at run time (a camera frame, a video frame) drawn over the rectangle.
class RawImage : public engine::ComponentOf<RawImage, Graphic> {
public:
    static constexpr std::string_view kTypeName = "RawImage";

    void SetTexture(std::shared_ptr<const media::Image> texture) { texture_ = std::move(texture); }
    const std::shared_ptr<const media::Image>& Texture() const { return texture_; }

    void Draw(DrawContext& context) override;

private:
    std::shared_ptr<const media::Image> texture_;
};

} // namespace ui
