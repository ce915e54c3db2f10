/*
 * Converts between a FontStyle and separate bold and italic flags; MakeFontStyle undoes IsBold and
 * IsItalic, so each style survives being taken apart and rebuilt.
 */
#pragma once

namespace ui {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

inline bool IsBold(FontStyle style) {
    return style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
}
inline bool IsItalic(FontStyle style) {
    return style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
}
inline FontStyle MakeFontStyle(bool bold, bool italic) {
    if (bold) {
        return italic ? FontStyle::BoldAndItalic : FontStyle::Bold;
    }
    return italic ? FontStyle::Italic : FontStyle::Normal;
}

} // namespace ui
