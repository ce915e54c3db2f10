#pragma once

#include "platform/base/Result.h"
#include "platform/ui/CharacterInfo.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/Glyph.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

// A typeface on FreeType with a table of rendered characters per (character, pixel size,
// style). Bold and italic come from their own face files when given, otherwise they are
// synthesised by emboldening and slanting the regular outlines. Not thread-safe: the UI uses
// it from the main thread only.
class Font {
public:
    struct Files {
        std::string regular;
        // Each may be empty: that style is then synthesised.
        std::string bold;
        std::string italic;
        std::string boldItalic;
    };

    struct LineMetrics {
        // Pixels above the baseline, and below it (positive).
        int ascent = 0;
        int descent = 0;
        // Baseline-to-baseline distance at a line spacing of 1.
        int lineHeight = 0;
    };

    static constexpr int kMaxSize = 1024;
    static constexpr const char* kDefaultRegularPath =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kDefaultBoldPath =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr const char* kDefaultItalicPath =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
    static constexpr const char* kDefaultBoldItalicPath =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

    // A single face; bold and italic are synthesised from it.
    static base::Result<std::shared_ptr<Font>> Load(const std::string& path);
    static base::Result<std::shared_ptr<Font>> Load(const Files& files);
    // DejaVu Sans with its bold face, and its oblique faces where they are installed.
    static base::Result<std::shared_ptr<Font>> LoadDefault();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Renders every character of the UTF-8 text into the table. Sizes outside 1..kMaxSize
    // render nothing.
    void RequestCharacters(std::string_view text, int size, FontStyle style = FontStyle::Normal);
    // False when the character has not been requested at that size and style.
    bool GetCharacterInfo(char32_t ch, int size, FontStyle style, CharacterInfo& info) const;
    // The rendered glyph, rendering it first when needed; null only for an invalid size or a
    // glyph FreeType cannot render. The pointer stays valid as long as the font.
    const Glyph* GetGlyph(char32_t ch, int size, FontStyle style = FontStyle::Normal);
    // Whether the face has an outline for the character (others draw the missing-glyph box).
    bool HasCharacter(char32_t ch, FontStyle style = FontStyle::Normal) const;
    LineMetrics GetLineMetrics(int size, FontStyle style = FontStyle::Normal);
    std::size_t RenderedCharacterCount() const;

private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
