#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/FontStyle.h"

#include <string_view>
#include <vector>

namespace ui::detail {

struct StyledChar {
    char32_t ch = 0;
    int size = 0;
    FontStyle style = FontStyle::Normal;
    Color color;
};

struct BaseStyle {
    int size = 0;
    FontStyle style = FontStyle::Normal;
    Color color;
};

// Splits rich text into characters with their style. Known tags are <b>, <i>,
// <color=#rrggbb>, <color=#rrggbbaa>, <color=name> and <size=N> with their closing tags; they
// nest. A closing tag must close the innermost open tag. Any tag that is unknown, malformed or
// left unmatched stays in the text as the characters it was written with.
std::vector<StyledChar> ParseRichText(std::u32string_view text, const BaseStyle& base);

// Every character in the base style, tags included.
std::vector<StyledChar> PlainText(std::u32string_view text, const BaseStyle& base);

} // namespace ui::detail
