/*
 * Turns UTF-8 text into glyphs placed in a box and draws them. Build decodes and styles the text,
 * gives each character a glyph and an advance, cuts the result into paragraphs and wrapped lines,
 * measures those lines and then aligns them. Styled and placed characters run in parallel and
 * lines are index ranges into both, so no character may be added or removed once they are placed.
 * Draw only reads the stored result, so Build has to come first.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/Font.h"
#include "platform/ui/detail/RichText.h"
#include "platform/ui/detail/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

constexpr std::size_t kNoBreak = std::numeric_limits<std::size_t>::max();
constexpr int kTabSpaces = 4;

// Wrapping may break after these characters, and they do not count towards a line's width at its
// end. 0x3000 is the ideographic space; a no-break space is not listed, so it holds its words
// together.
bool IsBreakSpace(char32_t ch) {
    return ch == U' ' || ch == U'\t' || ch == 0x3000;
}
bool IsControl(char32_t ch) {
    return ch < 0x20 || ch == 0x7f;
}

int RoundToInt(double v) {
    return static_cast<int>(std::lround(v));
}

using Line = TextLayout::Line;
using PlacedChar = TextLayout::PlacedChar;

// Each character with its glyph and advance; a tab is as wide as four spaces.
std::vector<PlacedChar> PlaceChars(const std::vector<detail::StyledChar>& styled, Font& font) {
    std::vector<PlacedChar> chars;
    chars.reserve(styled.size());
    for (const detail::StyledChar& c : styled) {
        PlacedChar placed;
        placed.ch = c.ch;
        placed.color = c.color;
        // Tabs are tested before IsControl, which would also match them and leave them without
        // width. With a space 5 pixels wide a tab advances 20 and has no glyph to draw.
        if (c.ch == U'\t') {
            const Glyph* space = font.GetGlyph(U' ', c.size, c.style);
            placed.advance = space != nullptr ? kTabSpaces * space->info.advance : 0;
        } else if (!IsControl(c.ch)) {
            placed.glyph = font.GetGlyph(c.ch, c.size, c.style);
            placed.advance = placed.glyph != nullptr ? placed.glyph->info.advance : 0;
        }
        // Characters without a glyph are stored too, with no advance, so that index k means the
        // same character here and in `styled`.
        chars.push_back(placed);
    }
    return chars;
}

// The width of [first, end) without the spaces and break that end it.
int VisibleWidth(const std::vector<PlacedChar>& chars, std::size_t first, std::size_t end) {
    while (end > first && (IsBreakSpace(chars[end - 1].ch) || chars[end - 1].ch == U'\n')) {
        --end;
    }
    int width = 0;
    for (std::size_t k = first; k < end; ++k) {
        width += chars[k].advance;
    }
    return width;
}

// Wraps the paragraph [first, end) at `wrapWidth` (0: no wrapping), after the last space that
// fits; the last line takes the paragraph's break when it has one.
void BreakParagraph(const std::vector<PlacedChar>& chars, std::size_t first, std::size_t end,
                    int wrapWidth, std::vector<Line>& lines) {
    std::size_t lineStart = first;
    std::size_t breakAt = kNoBreak;
    int pen = 0;
    for (std::size_t i = first; i < end; ++i) {
        const int advance = chars[i].advance;
        // A space never starts a new line: it may hang past the edge, and the next visible
        // character wraps instead.
        if (IsBreakSpace(chars[i].ch)) {
            pen += advance;
            breakAt = i + 1;
            continue;
        }
        // Requiring i > lineStart puts at least one character on each line, even in a box narrower
        // than that character.
        if (wrapWidth > 0 && pen + advance > wrapWidth && i > lineStart) {
            if (breakAt != kNoBreak && breakAt > lineStart) {
                lines.push_back({lineStart, breakAt - lineStart});
                lineStart = breakAt;
                pen = 0;
                // The part of the word already passed moves down, so its width is counted again.
                // With 10-pixel characters and a width of 50, "ab cde" overflows at e: the first
                // line takes "ab " and the pen restarts at 20 for "cd".
                for (std::size_t k = breakAt; k < i; ++k) {
                    pen += chars[k].advance;
                }
            } else {
                // A word wider than the box breaks between characters.
                lines.push_back({lineStart, i - lineStart});
                lineStart = i;
                pen = 0;
            }
            // The remembered break belongs to the line just closed; the new line has to find its
            // own.
            breakAt = kNoBreak;
        }
        pen += advance;
    }
    // The paragraph ends either at a line break or at the end of the text, so an `end` inside the
    // list is the index of a break.
    const bool hasBreak = end < chars.size();
    lines.push_back({lineStart, end - lineStart + (hasBreak ? 1 : 0)});
}

// Line heights follow the largest size on each line; an empty line keeps the size of the
// character that ends it, or the base size. Answers the height of all lines.
int MeasureLines(std::vector<Line>& lines, const std::vector<PlacedChar>& chars,
                 const std::vector<detail::StyledChar>& styled, Font& font,
                 const TextSettings& settings) {
    const Font::LineMetrics baseMetrics =
        font.GetLineMetrics(settings.fontSize, settings.fontStyle);
    int top = 0;
    for (Line& line : lines) {
        Font::LineMetrics metrics{};
        bool any = false;
        for (std::size_t k = line.first; k < line.first + line.count; ++k) {
            const detail::StyledChar& c = styled[k];
            // Control characters do not influence the height of a line that holds anything else. A
            // line made of a single break still takes that break's size.
            if (IsControl(c.ch) && line.count > 1) {
                continue;
            }
            const Font::LineMetrics m = font.GetLineMetrics(c.size, c.style);
            metrics.ascent = std::max(metrics.ascent, m.ascent);
            metrics.descent = std::max(metrics.descent, m.descent);
            metrics.lineHeight = std::max(metrics.lineHeight, m.lineHeight);
            any = true;
        }
        // Reached by a line with no characters, as after a final break, or by one with several
        // control characters and nothing else.
        if (!any) {
            metrics = baseMetrics;
        }
        line.width = VisibleWidth(chars, line.first, line.first + line.count);
        line.top = top;
        // Spacing scales the whole line height, so 18 at 1.5 gives 27, and a negative factor is
        // held at 0. The baseline ignores it, so the added room falls below the text.
        line.height =
            std::max(0, RoundToInt(metrics.lineHeight * static_cast<double>(settings.lineSpacing)));
        line.baseline = top + metrics.ascent;
        top += line.height;
    }
    return top;
}

// Moves the lines of total height `height` to their place in the box, and every character to
// its pen position.
void AlignLines(std::vector<Line>& lines, std::vector<PlacedChar>& chars,
                const TextSettings& settings, Vec2 boxSize, int height) {
    int offsetY = 0;
    if (settings.vertical == VerticalAlign::Middle) {
        // Rounding down also holds for text taller than the box: a height of 35 in a box of 20
        // starts at -8 and sticks out at both ends.
        offsetY = static_cast<int>(std::floor((boxSize.y - static_cast<float>(height)) / 2.0f));
    } else if (settings.vertical == VerticalAlign::Lower) {
        offsetY = RoundToInt(boxSize.y) - height;
    }
    for (Line& line : lines) {
        line.top += offsetY;
        line.baseline += offsetY;
        // Line widths leave out trailing spaces, so a space hanging at a wrap does not push
        // centred or right-aligned text off its place. Left-aligned lines keep the default of 0.
        if (settings.horizontal == HorizontalAlign::Center) {
            line.left =
                static_cast<int>(std::floor((boxSize.x - static_cast<float>(line.width)) / 2.0f));
        } else if (settings.horizontal == HorizontalAlign::Right) {
            line.left = RoundToInt(boxSize.x) - line.width;
        }
        int pen = line.left;
        for (std::size_t k = line.first; k < line.first + line.count; ++k) {
            chars[k].penX = pen;
            chars[k].baseline = line.baseline;
            pen += chars[k].advance;
        }
    }
}

} // namespace

void TextLayout::Build(std::string_view text, const TextSettings& settings, Vec2 boxSize) {
    // The old result goes first, so a call without a font leaves no lines and zero sizes behind.
    lines_.clear();
    chars_.clear();
    preferredWidth_ = 0;
    preferredHeight_ = 0;
    // Placed characters keep plain pointers to glyphs obtained from this font, so the layout holds
    // a share in it.
    font_ = settings.font;
    if (!font_) {
        return;
    }
    Font& font = *font_;

    const std::u32string decoded = detail::DecodeUtf8(text);
    const detail::BaseStyle base{settings.fontSize, settings.fontStyle, settings.color};
    std::vector<detail::StyledChar> styled =
        settings.richText ? detail::ParseRichText(decoded, base) : detail::PlainText(decoded, base);
    // This makes "\r\n" a single break. It has to happen before PlaceChars to keep both lists the
    // same length.
    std::erase_if(styled, [](const detail::StyledChar& c) { return c.ch == U'\r'; });
    chars_ = PlaceChars(styled, font);

    // Split into paragraphs at line breaks, then each paragraph into wrapped lines.
    const int wrapWidth =
        settings.wrap && boxSize.x > 0.0f ? static_cast<int>(std::floor(boxSize.x)) : 0;
    // The end is tested after the paragraph is added, so empty text still gives one line, and
    // "a\n" gives two: "a" with its break, then an empty one.
    for (std::size_t paragraph = 0;;) {
        std::size_t end = paragraph;
        while (end < chars_.size() && chars_[end].ch != U'\n') {
            ++end;
        }
        preferredWidth_ = std::max(preferredWidth_, VisibleWidth(chars_, paragraph, end));
        BreakParagraph(chars_, paragraph, end, wrapWidth, lines_);
        if (end >= chars_.size()) {
            break;
        }
        paragraph = end + 1;
    }
    // Alignment needs each line's width and the total height, which this step fills in.
    preferredHeight_ = MeasureLines(lines_, chars_, styled, font, settings);
    AlignLines(lines_, chars_, settings, boxSize, preferredHeight_);
}

std::string TextLayout::LineText(std::size_t line) const {
    if (line >= lines_.size()) {
        return {};
    }
    const Line& l = lines_[line];
    std::size_t end = l.first + l.count;
    while (end > l.first && (IsBreakSpace(chars_[end - 1].ch) || chars_[end - 1].ch == U'\n')) {
        --end;
    }
    std::string out;
    for (std::size_t k = l.first; k < end; ++k) {
        detail::AppendUtf8(out, chars_[k].ch);
    }
    return out;
}

void TextLayout::Draw(Painter& painter, Vec2 origin, Color tint) const {
    const int ox = static_cast<int>(std::lround(origin.x));
    const int oy = static_cast<int>(std::lround(origin.y));
    const bool tinted = tint != Color::White();
    for (const PlacedChar& c : chars_) {
        if (c.glyph == nullptr || c.glyph->mask.Empty()) {
            continue;
        }
        const Glyph& g = *c.glyph;
        // The mask's top-left corner is found from the pen: minX shifts it sideways and maxY is
        // the rise above the baseline. A baseline at 20 with maxY 12 puts the top row at 8.
        painter.DrawMask(g.mask, ox + c.penX + g.info.minX, oy + c.baseline - g.info.maxY,
                         tinted ? c.color * tint : c.color);
    }
}

void TextLayout::DrawText(Painter& painter, std::string_view text, const TextSettings& settings,
                          const Rect& box) {
    TextLayout layout;
    layout.Build(text, settings, box.Size());
    layout.Draw(painter, box.Position());
}

} // namespace ui
