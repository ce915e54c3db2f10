#pragma once

#include "platform/media/Image.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ImageFill.h"

#include <memory>
#include <string>

namespace ui {

// A picture (or a plain colour when it has none) stretched over its rectangle. A filled image
// shows only `fillAmount` of itself, revealed horizontally, vertically or radially.
class Image : public engine::ComponentOf<Image, Graphic> {
public:
    static constexpr std::string_view kTypeName = "Image";
    static void Describe(engine::TypeBuilder<Image>& t);

    enum class Type { Simple = 0, Filled = 1 };

    std::string sprite; // resource name of the picture; empty: a plain colour
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0f;
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;
    bool preserveAspect = false;

    void SetTexture(std::shared_ptr<const media::Image> texture) { texture_ = std::move(texture); }
    const std::shared_ptr<const media::Image>& Texture() const { return texture_; }
    void SetFillAmount(float amount);

    void Draw(DrawContext& context) override;
    float PreferredWidth() override;
    float PreferredHeight() override;

protected:
    void OnCreate() override;

private:
    std::shared_ptr<const media::Image> texture_;
};

} // namespace ui
