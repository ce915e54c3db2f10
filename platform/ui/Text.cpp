/*
 * Lays out a label and draws it, rebuilding a layout only when something it was made from has
 * changed. FittedSize picks the font size, Settings gathers the fields at a given scale, and
 * LayoutIn compares them with a cached layout before building. Measuring and drawing use separate
 * caches because their boxes and scales differ, and one would otherwise keep displacing the other.
 */
#include "platform/ui/Text.h"

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Text::Describe(engine::TypeBuilder<Text>& t) {
    t.Field("text", &Text::text);
    t.Field("font", &Text::font);
    t.Field("fontSize", &Text::fontSize);
    t.Field("fontStyle", &Text::fontStyle);
    t.Field("alignment", &Text::alignment);
    t.Field("richText", &Text::richText);
    t.Field("wrap", &Text::wrap);
    t.Field("lineSpacing", &Text::lineSpacing);
    t.Field("bestFit", &Text::bestFit);
    t.Field("minSize", &Text::minSize);
}

// On failure fontFace_ stays null, which the drawing and measuring methods check for; SetFont can
// still supply a face later.
void Text::OnCreate() {
    auto loaded = GetEngine().GetResources().Load<Font>(font);
    if (!loaded.Ok()) {
        // The label stays empty; the rest of the screen works on.
        engine::Console::Error("Text on '" + Object().Path() +
                               "': field 'font': " + loaded.ErrorText());
        return;
    }
    fontFace_ = loaded.Value();
}

int Text::FittedSize() {
    const RectTransform* rect = GetRect();
    if (!bestFit || !fontFace_ || text.empty() || rect == nullptr) {
        return fontSize;
    }
    const Vec2 box = rect->Size();
    // The search below builds a whole layout per size, so its result is kept with the inputs it
    // came from.
    if (fit_.text == text && fit_.box == box && fit_.from == fontSize && fit_.to == minSize &&
        fit_.style == fontStyle && fit_.rich == richText) {
        return fit_.size;
    }
    TextSettings s = Settings(1.0f);
    s.wrap = false;
    int size = fontSize;
    // Tries sizes downwards from fontSize. From 14 with a minimum of 10 it tests 14 to 11; 10 is
    // then taken untested, as the fallback.
    for (; size > std::max(1, minSize); --size) {
        s.fontSize = size;
        TextLayout unwrapped;
        unwrapped.Build(text, s, {1e6f, 1e6f});
        if (unwrapped.PreferredWidth() <= box.x && unwrapped.PreferredHeight() <= box.y) {
            break;
        }
    }
    fit_ = {text, box, fontSize, minSize, fontStyle, richText, size};
    return size;
}

TextSettings Text::Settings(float scale) {
    TextSettings s;
    s.font = fontFace_;
    const int size = bestFit ? fit_.size > 0 ? fit_.size : fontSize : fontSize;
    // Scaled sizes are rounded to whole numbers and never fall below 1: 14 at scale 1.5 becomes
    // 21.
    s.fontSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale)));
    s.fontStyle = fontStyle;
    s.color = color;
    s.richText = richText;
    s.wrap = wrap;
    s.lineSpacing = lineSpacing;
    // The anchors are numbered in rows of three: MiddleRight is 5, which gives column 2 and row 1.
    const int column = static_cast<int>(alignment) % 3;
    const int row = static_cast<int>(alignment) / 3;
    s.horizontal = column == 0   ? HorizontalAlign::Left
                   : column == 1 ? HorizontalAlign::Center
                                 : HorizontalAlign::Right;
    s.vertical = row == 0   ? VerticalAlign::Upper
                 : row == 1 ? VerticalAlign::Middle
                            : VerticalAlign::Lower;
    return s;
}

TextLayout& Text::LayoutIn(CachedLayout& c, Vec2 box, float scale) {
    // Must run before Settings, which reads the fitted size from fit_.
    FittedSize();
    const TextSettings s = Settings(scale);
    // A kept size of -1 never matches, since Settings gives at least 1, so it forces a build. The
    // tint is left out because it is applied when drawing.
    if (c.text != text || c.box != box || c.size != s.fontSize || c.style != fontStyle ||
        c.alignment != alignment || c.rich != richText || c.wrap != wrap ||
        c.spacing != lineSpacing || c.color != color) {
        c.layout.Build(text, s, box);
        c.text = text;
        c.box = box;
        c.size = s.fontSize;
        c.style = fontStyle;
        c.alignment = alignment;
        c.rich = richText;
        c.wrap = wrap;
        c.spacing = lineSpacing;
        c.color = color;
    }
    return c.layout;
}

const TextLayout& Text::Layout() {
    const RectTransform* rect = GetRect();
    return LayoutIn(measured_, rect != nullptr ? rect->Size() : Vec2{1e6f, 1e6f}, 1.0f);
}

void Text::Draw(DrawContext& context) {
    if (!fontFace_ || text.empty()) {
        return;
    }
    // Text is set upright at the framebuffer's own resolution: it follows the rectangle's
    // position and scale, not its rotation.
    const Affine2D& m = context.localToFramebuffer;
    // The length of the transformed x axis, which rotation does not change: a quarter turn at
    // scale 2 has a = 0 and b = 2, giving 2.
    const float scale = static_cast<float>(std::hypot(m.a, m.b));
    const Rect& r = context.localRect;
    const Vec2 box{std::round(r.width * scale), std::round(r.height * scale)};
    const TextLayout& laid = LayoutIn(drawn_, box, scale);
    // With y up, the top edge is r.y plus the height. Rounding starts the text on a whole pixel.
    const Vec2 topLeft = m.Apply({r.x, r.y + r.height});
    laid.Draw(context.painter, {std::round(topLeft.x), std::round(topLeft.y)}, tint);
}

float Text::PreferredWidth() {
    if (!fontFace_) {
        return 0.0f;
    }
    FittedSize();
    TextLayout unwrapped;
    TextSettings s = Settings(1.0f);
    // The width is that of the unwrapped text, so it does not depend on the rectangle's width
    // unless bestFit changes the size.
    s.wrap = false;
    unwrapped.Build(text, s, {1e6f, 1e6f});
    return static_cast<float>(unwrapped.PreferredWidth());
}

float Text::PreferredHeight() {
    if (!fontFace_) {
        return 0.0f;
    }
    // The height comes from the layout in the current rectangle, so with wrapping it depends on
    // the width, which should be set first.
    return static_cast<float>(Layout().PreferredHeight());
}

} // namespace ui
