/*
 * Checks font loading, the table of character metrics, glyph rendering and line metrics. Metrics
 * follow a request-then-read order: RequestCharacters fills the table for one size and style, and
 * GetCharacterInfo only reads it. GetGlyph needs no such request. Most tests start from
 * DefaultFont and compare sizes or styles with each other, so they do not depend on exact pixel
 * values of a font.
 */
#include "platform/ui/Font.h"

#include "platform/ui/TextLayout.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ui {
namespace {

std::shared_ptr<Font> DefaultFont() {
    auto font = Font::LoadDefault();
    // ASSERT macros cannot be used in a function that returns a value. A failed load is therefore
    // recorded here and returned as null, and callers assert on the pointer before using it.
    EXPECT_TRUE(font.Ok()) << font.ErrorText();
    return font.Ok() ? font.Value() : nullptr;
}

int SumOfAdvances(const Font& font, const std::u32string& text, int size, FontStyle style) {
    int sum = 0;
    for (char32_t ch : text) {
        CharacterInfo info;
        // The text must have been requested with this same size and style, or the lookup fails the
        // test.
        EXPECT_TRUE(font.GetCharacterInfo(ch, size, style, info))
            << "character " << static_cast<unsigned>(ch) << " was requested";
        sum += info.advance;
    }
    return sum;
}

TEST(FontTest, BadFilesGiveErrorsNotCrashes) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ui-font-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string notAFont = (dir / "notes.ttf").string();
    std::ofstream(notAFont) << "this is not a font";
    const std::string empty = (dir / "empty.ttf").string();
    // Opening the stream is enough to create the file, which stays at zero bytes.
    std::ofstream(empty).flush();

    struct Case {
        std::string name;
        Font::Files files;
        std::string mentions;
    };
    // Empty entries stand for faces that are not given. A face that is named but missing fails the
    // whole load, even when the regular one is good, as the bold case shows.
    const std::vector<Case> cases = {
        {"missing regular face", {"/nonexistent/NoSuchFont.ttf", {}, {}, {}}, "NoSuchFont.ttf"},
        {"text file", {notAFont, {}, {}, {}}, "notes.ttf"},
        {"empty file", {empty, {}, {}, {}}, "empty.ttf"},
        {"missing bold face",
         {Font::kDefaultRegularPath, "/nonexistent/Bold.ttf", {}, {}},
         "Bold.ttf"},
        {"directory", {dir.string(), {}, {}, {}}, "not found"},
    };
    for (const Case& c : cases) {
        const auto font = Font::Load(c.files);
        EXPECT_FALSE(font.Ok()) << c.name;
        // The error has to name the offending file. These checks do not stop the test, so the
        // remaining cases still run and the folder is removed at the end.
        EXPECT_NE(font.ErrorText().find(c.mentions), std::string::npos)
            << c.name << ": " << font.ErrorText();
    }
    std::filesystem::remove_all(dir);
}

TEST(FontTest, CharacterTableAnswersOnlyRequestedCharacters) {
    const auto font = DefaultFont();
    ASSERT_NE(font, nullptr);
    CharacterInfo info;
    // Looking a character up does not render it on demand; it just returns false until a request
    // has been made.
    EXPECT_FALSE(font->GetCharacterInfo(U'Q', 18, FontStyle::Normal, info)) << "before request";
    font->RequestCharacters("Q", 18, FontStyle::Normal);
    ASSERT_TRUE(font->GetCharacterInfo(U'Q', 18, FontStyle::Normal, info));
    EXPECT_EQ(info.character, U'Q');
    EXPECT_EQ(info.size, 18);
    EXPECT_GT(info.advance, 0);
    EXPECT_GT(info.GlyphWidth(), 0);
    EXPECT_GT(info.maxY, 0) << "Q rises above the baseline";
    // Entries belong to one combination of character, size and style, so the request at 18 normal
    // answers neither 19 nor bold.
    EXPECT_FALSE(font->GetCharacterInfo(U'Q', 19, FontStyle::Normal, info)) << "other size";
    EXPECT_FALSE(font->GetCharacterInfo(U'Q', 18, FontStyle::Bold, info)) << "other style";

    // A request for size 0 is harmless but stores nothing, so the lookup still fails.
    font->RequestCharacters("Q", 0, FontStyle::Normal);
    EXPECT_FALSE(font->GetCharacterInfo(U'Q', 0, FontStyle::Normal, info)) << "size zero";
}

TEST(FontTest, LabelWidthIsTheSumOfAdvancesAndBoldIsWider) {
    const auto font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const std::string label = "Start the tour";
    const std::u32string label32 = U"Start the tour";
    constexpr int kSize = 24;

    // Each style needs its own request, because the sums below read both.
    font->RequestCharacters(label, kSize, FontStyle::Normal);
    font->RequestCharacters(label, kSize, FontStyle::Bold);
    const int regular = SumOfAdvances(*font, label32, kSize, FontStyle::Normal);
    const int bold = SumOfAdvances(*font, label32, kSize, FontStyle::Bold);
    EXPECT_GT(regular, 0);
    EXPECT_NE(regular, bold);
    EXPECT_GT(bold, regular) << "the bold face is wider";

    TextSettings settings;
    settings.font = font;
    settings.fontSize = kSize;
    // With wrapping off, the label stays on one line and its width can be compared with the plain
    // sum of advances.
    settings.wrap = false;
    TextLayout layout;
    layout.Build(label, settings, {1000.0f, 100.0f});
    EXPECT_EQ(layout.PreferredWidth(), regular) << "regular label";
    settings.fontStyle = FontStyle::Bold;
    // The same layout object is built again, so the second build must replace the first
    // measurement, not add to it.
    layout.Build(label, settings, {1000.0f, 100.0f});
    EXPECT_EQ(layout.PreferredWidth(), bold) << "bold label";
}

TEST(FontTest, StylesAndSizesRenderDifferently) {
    const auto font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const Glyph* small = font->GetGlyph(U'M', 12);
    const Glyph* large = font->GetGlyph(U'M', 36);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->info.advance, small->info.advance);
    EXPECT_GT(large->mask.height, small->mask.height);

    // A lower-case l is little more than an upright stem, so slanting it clearly widens its glyph.
    const Glyph* regular = font->GetGlyph(U'l', 30, FontStyle::Normal);
    const Glyph* italic = font->GetGlyph(U'l', 30, FontStyle::Italic);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(italic, nullptr);
    EXPECT_GT(italic->info.GlyphWidth(), regular->info.GlyphWidth()) << "a slanted stem is wider";

    // Comparing addresses shows that the cached glyph is returned and has not moved, although
    // other glyphs were made in between.
    EXPECT_EQ(font->GetGlyph(U'M', 12), small) << "glyphs are cached";
    EXPECT_TRUE(font->HasCharacter(U'\u00e4'));
    // This is a private-use code point, for which the default font has no glyph.
    EXPECT_FALSE(font->HasCharacter(U'\U0010fff0'));
}

TEST(FontTest, SingleFaceSynthesisesBoldAndItalic) {
    // Only the regular file is loaded, so any difference between the styles below has to be
    // derived from that one face.
    const auto loaded = Font::Load(std::string(Font::kDefaultRegularPath));
    ASSERT_TRUE(loaded.Ok()) << loaded.ErrorText();
    // The reference is usable as long as loaded lives, since that holds the font.
    Font& font = *loaded.Value();
    const Glyph* regular = font.GetGlyph(U'H', 30, FontStyle::Normal);
    const Glyph* bold = font.GetGlyph(U'H', 30, FontStyle::Bold);
    const Glyph* italic = font.GetGlyph(U'I', 30, FontStyle::Italic);
    const Glyph* upright = font.GetGlyph(U'I', 30, FontStyle::Normal);
    // One assertion covers all four pointers before they are dereferenced below.
    ASSERT_TRUE(regular && bold && italic && upright);
    EXPECT_GT(bold->info.advance, regular->info.advance);
    EXPECT_GT(italic->info.GlyphWidth(), upright->info.GlyphWidth());
}

TEST(FontTest, LineMetricsGrowWithSize) {
    const auto font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const Font::LineMetrics small = font->GetLineMetrics(12);
    const Font::LineMetrics large = font->GetLineMetrics(24);
    EXPECT_GT(small.ascent, 0);
    // Descent is a positive distance below the baseline, so it is added to the ascent. A line may
    // be higher than that sum but not lower, or neighbouring lines would overlap.
    EXPECT_GT(small.descent, 0);
    EXPECT_GE(small.lineHeight, small.ascent + small.descent);
    EXPECT_GT(large.lineHeight, small.lineHeight);
}

} // namespace
} // namespace ui
