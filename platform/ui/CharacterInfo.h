#pragma once

#include "platform/ui/FontStyle.h"

namespace ui {

// One entry of a font's table of rendered characters, in whole pixels.
struct CharacterInfo {
    char32_t character = 0;
    int size = 0;
    FontStyle style = FontStyle::Normal;
    // How far the pen moves after this character; a label's width is the sum of these.
    int advance = 0;
    // The glyph's bitmap box relative to the pen on the baseline, x to the right, y up.
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;

    int GlyphWidth() const { return maxX - minX; }
    int GlyphHeight() const { return maxY - minY; }
};

} // namespace ui
