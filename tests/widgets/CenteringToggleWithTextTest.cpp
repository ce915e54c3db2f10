/*
 * Tests that a toggle takes the width of its label's text, measured as the sum of the glyph
 * widths. The fixture builds a toggle with a label, and the tests change the text and then trigger
 * OnTextChanged, either by message or directly. The expected width is worked out independently
 * from the label's font. A toggle without a label must keep its size.
 */
#include "widgets/CenteringToggleWithText.h"

#include "platform/engine/ConsoleCapture.h"
#include "platform/ui/detail/Utf8.h"
#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kChoice = R"([{"name": "Choice",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [100, 40]}}, {"type": "Image"},
                 {"type": "Toggle"}, {"type": "CenteringToggleWithText"}],
  "children": [{"name": "Label", "components": [{"type": "RectTransform"},
                                                {"type": "Text", "fields": {"text": "Hello", "fontSize": 20}}]}]}])";

class CenteringToggleWithTextTest : public widgettest::WidgetFixture {
protected:
    CenteringToggleWithTextTest() : canvas_(BuildCanvas(kChoice)) {
        engine_->RunFrames(1, kFrame);
        label_ = &Get<ui::Text>(canvas_, "Choice/Label");
        rect_ = &Get<ui::RectTransform>(canvas_, "Choice");
    }

    // The sum of the glyph widths of the text's characters at the label's size and style.
    int GlyphWidthSum(const std::string& text) {
        // The font is dereferenced unchecked, so the label must have one; the sizing test asserts
        // this first.
        ui::Font& font = *label_->FontFace();
        int sum = 0;
        // Decoding gives code points, not bytes: "á" takes two bytes in UTF-8 but counts as one
        // character.
        for (char32_t ch : ui::detail::DecodeUtf8(text)) {
            const ui::Glyph* glyph = font.GetGlyph(ch, label_->fontSize, label_->fontStyle);
            // A character without a glyph adds nothing to the width.
            sum += glyph != nullptr ? glyph->info.GlyphWidth() : 0;
        }
        return sum;
    }

    engine::SceneObject& canvas_;
    ui::Text* label_ = nullptr;
    ui::RectTransform* rect_ = nullptr;
};

TEST_F(CenteringToggleWithTextTest, SizesTheToggleToItsLabelsText) {
    ASSERT_NE(label_->FontFace(), nullptr);
    // Another label with the same font at another size fills the shared table first.
    label_->FontFace()->RequestCharacters("Hello Olá mundo Hola", 40);
    // "aa" checks that a repeated character is counted twice, and the empty text that the width
    // goes down to 0.
    const std::vector<std::string> texts = {"Hello", "Olá mundo", "Hola, mundo", "aa", ""};
    for (const std::string& text : texts) {
        label_->SetText(text);
        engine_->SendMessage(*canvas_.Find("Choice"), "OnTextChanged");
        EXPECT_FLOAT_EQ(rect_->Size().x, static_cast<float>(GlyphWidthSum(text))) << text;
        EXPECT_FLOAT_EQ(rect_->Size().y, 40.0f) << text << ": the height stays";
    }
    // If no glyph were found, both sides of the comparisons above would be 0 and would agree
    // without proving anything.
    EXPECT_GT(GlyphWidthSum("Hello"), 0);
}

TEST_F(CenteringToggleWithTextTest, WritesItsMeasureToTheConsole) {
    label_->SetText("Hé");
    // Capture begins after SetText because the complete output is compared, not a filtered part.
    engine::ConsoleCapture console;
    Get<CenteringToggleWithText>(canvas_, "Choice").OnTextChanged();
    std::vector<std::string> lines;
    for (const auto& line : console.Lines()) {
        lines.push_back(line.text);
    }
    const std::string width = std::to_string(GlyphWidthSum("Hé"));
    // Each character's line starts with its code point, 72 for H and 233 for é. The total is 2
    // although the text is three bytes long.
    EXPECT_EQ(lines, (std::vector<std::string>{"72 - H", "233 - é", "TOTAL CHARS: 2",
                                               "CalculateLengthOfMessage: " + width + " - Hé"}));
}

TEST_F(CenteringToggleWithTextTest, WithoutALabelLeavesTheToggleAlone) {
    engine::SceneObject& bare = Build(R"({"name": "Bare", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [70, 30]}}, {"type": "Toggle"},
        {"type": "CenteringToggleWithText"}]})");
    engine_->RunFrames(1, kFrame);
    bare.GetComponent<CenteringToggleWithText>()->OnTextChanged();
    EXPECT_FLOAT_EQ(bare.GetComponent<ui::RectTransform>()->Size().x, 70.0f);
}

} // namespace
