#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/FontStyle.h"

#include <memory>

namespace ui {

class Font;

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Upper, Middle, Lower };

// How a label's text is set, as a text widget's inspector fields would give it.
struct TextSettings {
    std::shared_ptr<Font> font;
    // Pixels per em.
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    Color color = Color::Black();
    // When false, tags are drawn as the characters they are written with.
    bool richText = true;
    // When false, lines run past the right edge instead of wrapping.
    bool wrap = true;
    // Multiplies the distance between baselines.
    float lineSpacing = 1.0f;
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Upper;
};

} // namespace ui
