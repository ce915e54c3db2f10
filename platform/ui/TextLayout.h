#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Glyph.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TextSettings.h"
#include "platform/ui/Vec2.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Lays UTF-8 text out in a box: rich-text tags, "\n" breaks, word wrapping at the box width,
// alignment and line spacing. The result is kept, so a label lays its text out once and draws
// it every frame until the text or its box changes. All positions are whole pixels relative to
// the box's top-left corner.
class TextLayout {
public:
    struct Line {
        // Characters [first, first + count) of Characters(); trailing spaces included.
        std::size_t first = 0;
        std::size_t count = 0;
        // Pen width without trailing spaces.
        int width = 0;
        int top = 0;
        int height = 0;
        int baseline = 0;
        int left = 0;
    };

    struct PlacedChar {
        char32_t ch = 0;
        // Null for characters that draw nothing (line breaks, other control characters).
        const Glyph* glyph = nullptr;
        Color color;
        // Where the pen stands on the baseline.
        int penX = 0;
        int baseline = 0;
        int advance = 0;
    };

    TextLayout() = default;

    // Lays the text out in a box of the given size. Without a font the layout is empty.
    void Build(std::string_view text, const TextSettings& settings, Vec2 boxSize);

    // The widest line as if nothing wrapped.
    int PreferredWidth() const { return preferredWidth_; }
    // The height of all lines as laid out (wrapped at the box width).
    int PreferredHeight() const { return preferredHeight_; }

    const std::vector<Line>& Lines() const { return lines_; }
    const std::vector<PlacedChar>& Characters() const { return chars_; }
    // A line's characters as UTF-8, without trailing spaces.
    std::string LineText(std::size_t line) const;

    // Draws the laid-out text with the box's top-left corner at the origin; tint multiplies
    // every character's colour.
    void Draw(Painter& painter, Vec2 origin, Color tint = Color::White()) const;

    // Lays out and draws in one go, for text drawn once.
    static void DrawText(Painter& painter, std::string_view text, const TextSettings& settings,
                         const Rect& box);

private:
    std::shared_ptr<Font> font_;
    std::vector<Line> lines_;
    std::vector<PlacedChar> chars_;
    int preferredWidth_ = 0;
    int preferredHeight_ = 0;
};

} // namespace ui
