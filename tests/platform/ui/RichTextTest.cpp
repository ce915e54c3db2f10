/*
 * Runs tag markup through DecodeUtf8 and ParseRichText, then checks the text that remains and the
 * size, style and colour stored on single characters. TextOf turns the styled characters back into
 * UTF-8, so a tag that was applied shows up as missing text and a rejected one as literal text.
 * The table tests attach the row's name to each check, which tells the failing row apart inside
 * the shared loop.
 */
#include "platform/ui/detail/RichText.h"

#include "platform/ui/detail/Utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui::detail {
namespace {

const BaseStyle kBase{20, FontStyle::Normal, Color::Black()};

std::string TextOf(const std::vector<StyledChar>& chars) {
    std::string out;
    for (const StyledChar& c : chars) {
        AppendUtf8(out, c.ch);
    }
    return out;
}

TEST(TextRichTextTest, KnownTagsStyleTheirCharactersAndVanish) {
    struct Case {
        std::string name;
        std::string input;
        std::string text;
        // The style of the first character of the text.
        int size;
        FontStyle style;
        std::array<std::uint8_t, 4> color;
    };
    // Colours are compared as 8-bit RGBA: six hex digits leave alpha at 255, while the eight
    // digits 00ff0080 end in alpha 0x80, which is 128. The last row adds an unstyled y to show
    // that text after the closing tags is kept.
    const std::vector<Case> cases = {
        {"bold", "<b>x</b>", "x", 20, FontStyle::Bold, {0, 0, 0, 255}},
        {"italic", "<i>x</i>", "x", 20, FontStyle::Italic, {0, 0, 0, 255}},
        {"bold italic", "<b><i>x</i></b>", "x", 20, FontStyle::BoldAndItalic, {0, 0, 0, 255}},
        {"colour", "<color=#ff0000>x</color>", "x", 20, FontStyle::Normal, {255, 0, 0, 255}},
        {"colour with alpha",
         "<color=#00ff0080>x</color>",
         "x",
         20,
         FontStyle::Normal,
         {0, 255, 0, 128}},
        {"named colour", "<color=blue>x</color>", "x", 20, FontStyle::Normal, {0, 0, 255, 255}},
        {"size", "<size=40>x</size>", "x", 40, FontStyle::Normal, {0, 0, 0, 255}},
        {"nested all",
         "<size=30><color=#ffffff><b>x</b></color></size>y",
         "xy",
         30,
         FontStyle::Bold,
         {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const std::vector<StyledChar> chars = ParseRichText(DecodeUtf8(c.input), kBase);
        // This has to be fatal: every expected text is non-empty, so passing it guarantees that
        // chars[0] exists for the checks below.
        ASSERT_EQ(TextOf(chars), c.text) << c.name;
        EXPECT_EQ(chars[0].size, c.size) << c.name;
        EXPECT_EQ(chars[0].style, c.style) << c.name;
        EXPECT_EQ(chars[0].color.ToRgba8(), c.color) << c.name;
    }
}

TEST(TextRichTextTest, UnknownOrUnmatchedTagsStayLiteral) {
    struct Case {
        std::string name;
        std::string input;
        std::string text;
    };
    // A tag that is not applied must survive character for character. In the crossed row the i
    // pair vanishes although a closing b stands between its tags, and both b tags stay as text.
    const std::vector<Case> cases = {
        {"unknown tag", "<foo>x</foo>", "<foo>x</foo>"},
        {"unclosed bold", "<b>x", "<b>x"},
        {"stray closing tag", "x</b>", "x</b>"},
        {"crossed tags: only the innermost pair applies", "<b><i>x</b></i>", "<b>x</b>"},
        {"bad colour", "<color=#zz0000>x</color>", "<color=#zz0000>x</color>"},
        {"bad size", "<size=big>x</size>", "<size=big>x</size>"},
        {"zero size", "<size=0>x</size>", "<size=0>x</size>"},
        {"upper-case tag", "<B>x</B>", "<B>x</B>"},
        {"lone angle brackets", "a < b > c", "a < b > c"},
        {"unfinished tag", "<b", "<b"},
        {"inner pair kept, outer literal", "<b><i>x</i>", "<b>x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(ParseRichText(DecodeUtf8(c.input), kBase)), c.text) << c.name;
    }
    const std::vector<StyledChar> partial = ParseRichText(DecodeUtf8("<b><i>x</i>"), kBase);
    // The result is the four characters of "<b>x", so back() is the x and not a piece of the
    // literal tag.
    EXPECT_EQ(partial.back().style, FontStyle::Italic) << "the unmatched bold does not apply";
}

TEST(TextRichTextTest, PlainTextKeepsTags) {
    const std::vector<StyledChar> chars = PlainText(DecodeUtf8("<b>x</b>"), kBase);
    EXPECT_EQ(TextOf(chars), "<b>x</b>");
    // Index 3 is the x, since the literal "<b>" takes 0 to 2.
    EXPECT_EQ(chars[3].style, FontStyle::Normal);
}

TEST(TextRichTextTest, BaseStyleCombinesWithTags) {
    // The base is bold already, so an italic tag has to add to it: b comes out bold and italic,
    // not italic alone.
    const BaseStyle boldBase{16, FontStyle::Bold, Color::White()};
    const std::vector<StyledChar> chars = ParseRichText(DecodeUtf8("a<i>b</i>"), boldBase);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].style, FontStyle::Bold);
    EXPECT_EQ(chars[1].style, FontStyle::BoldAndItalic);
}

} // namespace
} // namespace ui::detail
