/*
 * Measures a label's text glyph by glyph and makes the toggle's rectangle that wide. The first
 * frame fills in the references the scene left empty; each call of OnTextChanged then measures and
 * resizes in one pass. No width is kept between calls, so a new font size or style counts from the
 * next call on.
 */
#include "widgets/CenteringToggleWithText.h"

#include "localization/Localize.h"
#include "platform/engine/Console.h"
#include "platform/ui/detail/Utf8.h"

#include <cstdint>
#include <map>

void CenteringToggleWithText::OnFirstFrame() {
    if (!toggle) {
        toggle = base::Ref<ui::Toggle>(Object().GetComponent<ui::Toggle>());
    }
    // The toggle has to be resolved first, because the label is searched for from the toggle's
    // object.
    if (!text) {
        if (const ui::Toggle* own = toggle.Get()) {
            text = base::Ref<ui::Text>(own->Object().GetComponentInChildren<ui::Text>());
        }
    }
    if (const ui::Text* label = text.Get()) {
        localize_ = base::Ref<Localize>(label->Object().GetComponent<Localize>());
    }
}

void CenteringToggleWithText::OnTextChanged() {
    const ui::Text* label = text.Get();
    ui::Toggle* target = toggle.Get();
    // This also drops a text change that comes before the first frame has filled in an unset
    // reference.
    if (label == nullptr || target == nullptr) {
        return;
    }
    const std::string& message = label->GetText();
    const int width = CalculateLengthOfMessage(message);
    engine::Console::Log("CalculateLengthOfMessage: " + std::to_string(width) + " - " + message);
    if (ui::RectTransform* rect = target->Object().GetComponent<ui::RectTransform>()) {
        rect->SetSizeWithCurrentAnchors(ui::Axis::Horizontal, static_cast<float>(width));
    }
}

int CenteringToggleWithText::CalculateLengthOfMessage(const std::string& message) const {
    const ui::Text* label = text.Get();
    const std::u32string characters = ui::detail::DecodeUtf8(message);
    // Every label shares its font's table, which holds other labels' sizes and styles too:
    // only this label's own entries give its widths, and a text set before the label is
    // first drawn has its characters rendered here.
    std::map<char32_t, int> widths;
    // Without a label or a font the table stays empty and the result is 0.
    if (label != nullptr && label->FontFace()) {
        ui::Font& font = *label->FontFace();
        font.RequestCharacters(message, label->fontSize, label->fontStyle);
        for (const char32_t ch : characters) {
            ui::CharacterInfo info;
            if (!widths.contains(ch) &&
                font.GetCharacterInfo(ch, label->fontSize, label->fontStyle, info)) {
                widths.emplace(ch, info.GlyphWidth());
            }
        }
    }
    int total = 0;
    int count = 0;
    for (const char32_t ch : characters) {
        const auto found = widths.find(ch);
        if (found == widths.end()) {
            continue;
        }
        std::string shown;
        ui::detail::AppendUtf8(shown, ch);
        engine::Console::Log(std::to_string(static_cast<std::uint32_t>(ch)) + " - " + shown);
        // A repeated character is stored once but added each time: with widths of 10 for "a" and
        // 12 for "b", "aba" measures 32.
        total += found->second;
        ++count;
    }
    engine::Console::Log("TOTAL CHARS: " + std::to_string(count));
    return total;
}
