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

bool IsBreakSpace(char32_t ch) {
    return ch == U' ' || ch == U'\t' || ch == 0x3000;
}
bool IsControl(char32_t ch) {
    return ch < 0x20 || ch == 0x7f;
}

int RoundToInt(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

void TextLayout::Build(std::string_view text, const TextSettings& settings, Vec2 boxSize) {
    lines_.clear();
    chars_.clear();
    preferredWidth_ = 0;
    preferredHeight_ = 0;
    font_ = settings.font;
    if (!font_) {
        return;
    }
    Font& font = *font_;

    const std::u32string decoded = detail::DecodeUtf8(text);
    const detail::BaseStyle base{settings.fontSize, settings.fontStyle, settings.color};
    std::vector<detail::StyledChar> styled =
        settings.richText ? detail::ParseRichText(decoded, base) : detail::PlainText(decoded, base);
    std::erase_if(styled, [](const detail::StyledChar& c) { return c.ch == U'\r'; });

    chars_.reserve(styled.size());
    for (const detail::StyledChar& c : styled) {
        PlacedChar placed;
        placed.ch = c.ch;
        placed.color = c.color;
        if (c.ch == U'\t') {
            const Glyph* space = font.GetGlyph(U' ', c.size, c.style);
            placed.advance = space != nullptr ? kTabSpaces * space->info.advance : 0;
        } else if (!IsControl(c.ch)) {
            placed.glyph = font.GetGlyph(c.ch, c.size, c.style);
            placed.advance = placed.glyph != nullptr ? placed.glyph->info.advance : 0;
        }
        chars_.push_back(placed);
    }

    const int wrapWidth =
        settings.wrap && boxSize.x > 0.0f ? static_cast<int>(std::floor(boxSize.x)) : 0;
    const auto visibleWidth = [this](std::size_t first, std::size_t end) {
        while (end > first && (IsBreakSpace(chars_[end - 1].ch) || chars_[end - 1].ch == U'\n')) {
            --end;
        }
        int width = 0;
        for (std::size_t k = first; k < end; ++k) {
            width += chars_[k].advance;
        }
        return width;
    };

    // Split into paragraphs at line breaks, then each paragraph into wrapped lines.
    std::size_t paragraph = 0;
    while (paragraph <= chars_.size()) {
        std::size_t end = paragraph;
        while (end < chars_.size() && chars_[end].ch != U'\n') {
            ++end;
        }
        preferredWidth_ = std::max(preferredWidth_, visibleWidth(paragraph, end));

        std::size_t lineStart = paragraph;
        std::size_t breakAt = kNoBreak;
        int pen = 0;
        for (std::size_t i = paragraph; i < end; ++i) {
            const int advance = chars_[i].advance;
            if (IsBreakSpace(chars_[i].ch)) {
                pen += advance;
                breakAt = i + 1;
                continue;
            }
            if (wrapWidth > 0 && pen + advance > wrapWidth && i > lineStart) {
                if (breakAt != kNoBreak && breakAt > lineStart) {
                    lines_.push_back({lineStart, breakAt - lineStart});
                    lineStart = breakAt;
                    pen = 0;
                    for (std::size_t k = breakAt; k < i; ++k) {
                        pen += chars_[k].advance;
                    }
                } else {
                    // A word wider than the box breaks between characters.
                    lines_.push_back({lineStart, i - lineStart});
                    lineStart = i;
                    pen = 0;
                }
                breakAt = kNoBreak;
            }
            pen += advance;
        }
        const bool hasBreak = end < chars_.size();
        lines_.push_back({lineStart, end - lineStart + (hasBreak ? 1 : 0)});
        if (!hasBreak) {
            break;
        }
        paragraph = end + 1;
    }

    // Line heights follow the largest size on each line; an empty line keeps the size of the
    // character that ends it, or the base size.
    const Font::LineMetrics baseMetrics =
        font.GetLineMetrics(settings.fontSize, settings.fontStyle);
    int top = 0;
    for (Line& line : lines_) {
        Font::LineMetrics metrics{};
        bool any = false;
        for (std::size_t k = line.first; k < line.first + line.count; ++k) {
            const detail::StyledChar& c = styled[k];
            if (IsControl(c.ch) && line.count > 1) {
                continue;
            }
            const Font::LineMetrics m = font.GetLineMetrics(c.size, c.style);
            metrics.ascent = std::max(metrics.ascent, m.ascent);
            metrics.descent = std::max(metrics.descent, m.descent);
            metrics.lineHeight = std::max(metrics.lineHeight, m.lineHeight);
            any = true;
        }
        if (!any) {
            metrics = baseMetrics;
        }
        line.width = visibleWidth(line.first, line.first + line.count);
        line.top = top;
        line.height =
            std::max(0, RoundToInt(metrics.lineHeight * static_cast<double>(settings.lineSpacing)));
        line.baseline = top + metrics.ascent;
        top += line.height;
    }
    preferredHeight_ = top;

    int offsetY = 0;
    if (settings.vertical == VerticalAlign::Middle) {
        offsetY = static_cast<int>(std::floor((boxSize.y - static_cast<float>(top)) / 2.0f));
    } else if (settings.vertical == VerticalAlign::Lower) {
        offsetY = RoundToInt(boxSize.y) - top;
    }
    for (Line& line : lines_) {
        line.top += offsetY;
        line.baseline += offsetY;
        if (settings.horizontal == HorizontalAlign::Center) {
            line.left =
                static_cast<int>(std::floor((boxSize.x - static_cast<float>(line.width)) / 2.0f));
        } else if (settings.horizontal == HorizontalAlign::Right) {
            line.left = RoundToInt(boxSize.x) - line.width;
        }
        int pen = line.left;
        for (std::size_t k = line.first; k < line.first + line.count; ++k) {
            chars_[k].penX = pen;
            chars_[k].baseline = line.baseline;
            pen += chars_[k].advance;
        }
    }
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
