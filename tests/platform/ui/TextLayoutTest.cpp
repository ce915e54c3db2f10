/*
 * Builds layouts with the default font and checks line breaking, alignment, line heights and the
 * pixels drawn. The fixture loads the font once per test into settings_; a test changes those
 * settings and then calls Layout, which reads them at that moment, so a later change needs a new
 * layout. Expected positions are derived from measured widths and font metrics instead of fixed
 * numbers, which keeps the tests independent of the font's exact shapes. Drawing tests paint onto
 * a white image and sample it.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/Font.h"
#include "tests/platform/ui/PixelAsserts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::kWhite;
using testing::PixelNear;
using testing::SolidImage;

class TextLayoutTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests can use
    // settings_.font without checking it.
    void SetUp() override {
        auto loaded = Font::LoadDefault();
        ASSERT_TRUE(loaded.Ok()) << loaded.ErrorText();
        settings_.font = loaded.Value();
        settings_.fontSize = 16;
    }

    TextLayout Layout(const std::string& text, Vec2 box) const {
        TextLayout layout;
        layout.Build(text, settings_, box);
        return layout;
    }

    // Gives one string for each laid-out line, empty lines included, so a whole layout can be
    // compared with a list.
    std::vector<std::string> LinesOf(const TextLayout& layout) const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < layout.Lines().size(); ++i) {
            lines.push_back(layout.LineText(i));
        }
        return lines;
    }

    TextSettings settings_;
};

TEST_F(TextLayoutTest, WrapsWordsWithinTheWidth) {
    const std::string text = "The museum opens every day from ten in the morning until six in "
                             "the evening, except on public holidays.";
    const TextLayout layout = Layout(text, {200.0f, 400.0f});
    // Three lines or more prove that wrapping happened; with a single line the checks in the loop
    // would say little.
    ASSERT_GE(layout.Lines().size(), 3u);
    std::string joined;
    for (std::size_t i = 0; i < layout.Lines().size(); ++i) {
        const TextLayout::Line& line = layout.Lines()[i];
        EXPECT_LE(line.width, 200) << "line " << i << ": " << layout.LineText(i);
        // The lower bound catches breaking too early, such as one word to a line. It covers the
        // last line too, so a new text must not end in a short remainder.
        EXPECT_GT(line.width, 100) << "line " << i << " is filled: " << layout.LineText(i);
        EXPECT_NE(layout.LineText(i).front(), ' ') << "line " << i;
        // The space at a break belongs to neither line, so putting one back between lines must
        // restore the text exactly.
        joined += (i == 0 ? "" : " ") + layout.LineText(i);
    }
    EXPECT_EQ(joined, text) << "lines break at spaces only";
    EXPECT_GT(layout.PreferredWidth(), 200) << "preferred width ignores wrapping";

    settings_.wrap = false;
    EXPECT_EQ(Layout(text, {200.0f, 400.0f}).Lines().size(), 1u) << "overflowing text";
}

TEST_F(TextLayoutTest, BreaksLinesAndOverlongWords) {
    struct Case {
        std::string name;
        std::string text;
        float width;
        std::vector<std::string> lines;
    };
    // A break at the very end opens one more, empty line, and empty text still has one line. The
    // pair "\r\n" counts as a single break and leaves no carriage return in the line's text.
    const std::vector<Case> cases = {
        {"line breaks", "One\nTwo\n\nFour", 500.0f, {"One", "Two", "", "Four"}},
        {"trailing break", "End\n", 500.0f, {"End", ""}},
        {"carriage returns", "A\r\nB", 500.0f, {"A", "B"}},
        {"empty text", "", 500.0f, {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinesOf(Layout(c.text, {c.width, 100.0f})), c.lines) << c.name;
    }

    // With no space to break at, the word has to be split between characters. The pieces are
    // joined with nothing between them, so a lost, doubled or inserted character would show.
    const std::string word = "Wunderkammerausstellung";
    const TextLayout layout = Layout(word, {60.0f, 400.0f});
    ASSERT_GT(layout.Lines().size(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < layout.Lines().size(); ++i) {
        EXPECT_LE(layout.Lines()[i].width, 60) << "piece " << i;
        joined += layout.LineText(i);
    }
    EXPECT_EQ(joined, word);
}

TEST_F(TextLayoutTest, AlignsInsideTheBox) {
    // The text is measured first, and the expected offsets below follow from its size.
    const TextLayout reference = Layout("Hall", {200.0f, 100.0f});
    const int width = reference.PreferredWidth();
    const int height = reference.PreferredHeight();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    struct Case {
        std::string name;
        HorizontalAlign horizontal;
        VerticalAlign vertical;
        int left;
        int top;
    };
    // Centring halves the free space in whole pixels: a text 31 wide in the 200 box would start at
    // 169 / 2 = 84.
    const std::vector<Case> cases = {
        {"upper left", HorizontalAlign::Left, VerticalAlign::Upper, 0, 0},
        {"middle centre", HorizontalAlign::Center, VerticalAlign::Middle, (200 - width) / 2,
         (100 - height) / 2},
        {"lower right", HorizontalAlign::Right, VerticalAlign::Lower, 200 - width, 100 - height},
    };
    for (const Case& c : cases) {
        settings_.horizontal = c.horizontal;
        settings_.vertical = c.vertical;
        const TextLayout layout = Layout("Hall", {200.0f, 100.0f});
        ASSERT_EQ(layout.Lines().size(), 1u) << c.name;
        EXPECT_EQ(layout.Lines()[0].left, c.left) << c.name;
        EXPECT_EQ(layout.Lines()[0].top, c.top) << c.name;
        // The first character's pen has to move with its line, or the line's box and the drawn
        // glyphs would part.
        EXPECT_EQ(layout.Characters()[0].penX, c.left) << c.name;
    }
}

TEST_F(TextLayoutTest, LineSpacingAndSizeSetLineHeights) {
    const int lineHeight = settings_.font->GetLineMetrics(16).lineHeight;
    EXPECT_EQ(Layout("a\nb", {200.0f, 100.0f}).PreferredHeight(), 2 * lineHeight);
    settings_.lineSpacing = 1.5f;
    // Spacing is rounded for each line before the lines are added up. With a line height of 19,
    // 28.5 becomes 29 and two lines take 58, where rounding the sum would give 57.
    const int spaced = static_cast<int>(std::lround(1.5 * lineHeight));
    EXPECT_EQ(Layout("a\nb", {200.0f, 100.0f}).PreferredHeight(), 2 * spaced);
    // Back to plain spacing, since the heights below are compared with unscaled font metrics.
    settings_.lineSpacing = 1.0f;

    // Each line takes its height from the size of its own characters, so the large b must not
    // stretch the line above it.
    const TextLayout mixed = Layout("a\n<size=40>b</size>", {200.0f, 200.0f});
    ASSERT_EQ(mixed.Lines().size(), 2u);
    EXPECT_EQ(mixed.Lines()[0].height, lineHeight);
    EXPECT_EQ(mixed.Lines()[1].height, settings_.font->GetLineMetrics(40).lineHeight);
    EXPECT_EQ(mixed.Lines()[1].top, lineHeight);
}

TEST_F(TextLayoutTest, ColourTagChangesDrawnPixels) {
    settings_.fontSize = 20;
    settings_.color = Color::Black();
    // U+2588 is the full block, whose centre is solid ink, so one sampled pixel per character is
    // enough to read its colour.
    const TextLayout layout = Layout("\u2588<color=#ff0000>\u2588</color>", {100.0f, 40.0f});
    ASSERT_EQ(layout.Characters().size(), 2u);
    media::Image fb = SolidImage(100, 40, kWhite);
    Painter painter(fb);
    layout.Draw(painter, {0.0f, 0.0f});
    const struct {
        std::string name;
        testing::Rgba expected;
    } cases[] = {{"base colour", {0, 0, 0, 255}}, {"colour tag", {255, 0, 0, 255}}};
    for (std::size_t i = 0; i < 2; ++i) {
        const TextLayout::PlacedChar& c = layout.Characters()[i];
        ASSERT_NE(c.glyph, nullptr) << cases[i].name;
        const CharacterInfo& info = c.glyph->info;
        const int x = c.penX + (info.minX + info.maxX) / 2;
        // Glyph bounds count upwards from the baseline while image rows count downwards, hence the
        // subtraction: baseline 20 with bounds -4 and 16 samples row 14.
        const int y = c.baseline - (info.minY + info.maxY) / 2;
        EXPECT_TRUE(PixelNear(fb, x, y, cases[i].expected)) << cases[i].name;
    }
}

TEST_F(TextLayoutTest, UnknownTagsAndPlainModeDrawTagsLiterally) {
    const TextLayout unknown = Layout("<foo>x</foo>", {500.0f, 40.0f});
    EXPECT_EQ(unknown.LineText(0), "<foo>x</foo>");
    const int onlyX = Layout("x", {500.0f, 40.0f}).PreferredWidth();
    // The literal text has 12 characters, so three widths of x is a loose bound that does not
    // depend on the widths of the brackets.
    EXPECT_GT(unknown.PreferredWidth(), 3 * onlyX) << "the tag's characters take room";

    const TextLayout bold = Layout("<b>x</b>", {500.0f, 40.0f});
    EXPECT_EQ(bold.LineText(0), "x");
    ASSERT_NE(bold.Characters()[0].glyph, nullptr);
    EXPECT_EQ(bold.Characters()[0].glyph->info.style, FontStyle::Bold);

    settings_.richText = false;
    const TextLayout plain = Layout("<b>x</b>", {500.0f, 40.0f});
    EXPECT_EQ(plain.LineText(0), "<b>x</b>");
    EXPECT_EQ(plain.Characters()[3].glyph->info.style, FontStyle::Normal);

    // Literal tags are drawn: the tag characters put ink left of the x.
    media::Image fb = SolidImage(200, 40, kWhite);
    Painter painter(fb);
    TextLayout::DrawText(painter, "<foo>x", settings_, {0.0f, 0.0f, 200.0f, 40.0f});
    bool inkBeforeX = false;
    // Rich text is still off here, so this is the width of the five literal characters and
    // therefore the column where the x begins.
    const int xPen = Layout("<foo>", {200.0f, 40.0f}).PreferredWidth();
    for (int y = 0; y < 40 && !inkBeforeX; ++y) {
        for (int x = 0; x < xPen; ++x) {
            // A red value under 128 counts as ink on the white image; columns from xPen on are
            // left out, as the x itself would satisfy the check.
            inkBeforeX = inkBeforeX || fb.Pixel(x, y)[0] < 128;
        }
    }
    EXPECT_TRUE(inkBeforeX);
}

TEST_F(TextLayoutTest, DrawStaysInTheClipAndHonoursTint) {
    settings_.fontSize = 30;
    settings_.color = Color::Black();
    media::Image fb = SolidImage(60, 40, kWhite);
    Painter painter(fb);
    painter.SetClip({0.0f, 0.0f, 10.0f, 40.0f});
    const TextLayout layout = Layout("\u2588\u2588\u2588", {60.0f, 40.0f});
    // The transparent draw has to come first, because the whole image is compared with untouched
    // white and the next draw leaves ink.
    layout.Draw(painter, {0.0f, 0.0f}, Color{1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(fb.rgba, SolidImage(60, 40, kWhite).rgba) << "a transparent tint draws nothing";
    layout.Draw(painter, {0.0f, 0.0f});
    for (int y = 0; y < 40; ++y) {
        for (int x = 10; x < 60; ++x) {
            // Tolerance 0 demands exact white, so even faint edge blending past column 10 fails.
            // The fatal check ends the test at the first bad pixel instead of reporting hundreds.
            ASSERT_TRUE(PixelNear(fb, x, y, kWhite, 0)) << "outside the clip";
        }
    }
}

} // namespace
} // namespace ui
