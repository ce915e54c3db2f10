/*
 * Shows a picture, or a plain colour, inside a layout rectangle. OnCreate loads the named sprite
 * into texture_ once; Draw then fits the rectangle, maps its corners to the framebuffer and picks
 * the painter call that suits the texture and fill. The preferred size comes from the same
 * texture_, so it is known only after loading or SetTexture.
 */
#include "platform/ui/Image.h"

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"

#include <algorithm>

namespace ui {

void Image::Describe(engine::TypeBuilder<Image>& t) {
    t.Field("sprite", &Image::sprite);
    t.Field("type", &Image::type);
    t.Field("fillMethod", &Image::fillMethod);
    t.Field("fillAmount", &Image::fillAmount);
    t.Field("fillOrigin", &Image::fillOrigin);
    t.Field("fillClockwise", &Image::fillClockwise);
    t.Field("preserveAspect", &Image::preserveAspect);
}

void Image::OnCreate() {
    // A texture set before creation wins over the sprite name.
    if (sprite.empty() || texture_) {
        return;
    }
    auto loaded = GetEngine().GetResources().Load<media::Image>(sprite);
    if (!loaded.Ok()) {
        // The screen goes on without the picture; the line says where to look.
        engine::Console::Error("Image on '" + Object().Path() +
                               "': field 'sprite': " + loaded.ErrorText());
        return;
    }
    texture_ = loaded.Value();
}

void Image::SetFillAmount(float amount) {
    fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Image::Draw(DrawContext& context) {
    Rect r = context.localRect;
    if (preserveAspect && texture_ && !texture_->Empty() && r.width > 0 && r.height > 0) {
        const float aspect =
            static_cast<float>(texture_->width) / static_cast<float>(texture_->height);
        // A square picture in a 200 by 100 rectangle has aspect 1 against 2, so the width shrinks
        // to 100 and x moves in by 50; the other branch centres vertically in the same way.
        if (r.width / r.height > aspect) {
            const float w = r.height * aspect;
            r = {r.x + 0.5f * (r.width - w), r.y, w, r.height};
        } else {
            const float h = r.width / aspect;
            r = {r.x, r.y + 0.5f * (r.height - h), r.width, h};
        }
    }
    // The unit square's (0,0) is the picture's top-left: the top edge of the layout rectangle.
    const Affine2D& m = context.localToFramebuffer;
    const Quad corners{m.Apply({r.x, r.y + r.height}), m.Apply({r.x + r.width, r.y + r.height}),
                       m.Apply({r.x + r.width, r.y}), m.Apply({r.x, r.y})};
    ImageFill fill;
    // Other types keep the default fill, which shows everything. The amount is clamped again
    // because fillAmount is a public field that can be set without SetFillAmount.
    if (type == Type::Filled) {
        fill = ImageFill{fillMethod, std::clamp(fillAmount, 0.0f, 1.0f), fillOrigin, fillClockwise};
    }
    if (texture_ && !texture_->Empty()) {
        context.painter.DrawImage(*texture_, corners, DrawColor(), fill);
    } else if (fill.method == FillMethod::None || fill.amount >= 1.0f) {
        context.painter.FillQuad(corners, DrawColor());
    } else {
        // A plain filled shape: a one-pixel white picture carries the fill.
        static const media::Image white = [] {
            media::Image pixel(1, 1);
            std::fill(pixel.rgba.begin(), pixel.rgba.end(), std::uint8_t{255});
            return pixel;
        }();
        context.painter.DrawImage(white, corners, DrawColor(), fill);
    }
}

// One texel asks for one layout unit; without a texture there is no opinion.
float Image::PreferredWidth() {
    return texture_ ? static_cast<float>(texture_->width) : -1.0f;
}
float Image::PreferredHeight() {
    return texture_ ? static_cast<float>(texture_->height) : -1.0f;
}

} // namespace ui
