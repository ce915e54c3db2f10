#pragma once

class Localize;

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

#include <string>

// Sizes a toggle to the pixel width of its label's text, so that a centred toggle and its
// label stay centred in every language. OnTextChanged is bound in scene data to the label's
// text-changed event.
class CenteringToggleWithText : public engine::ComponentOf<CenteringToggleWithText> {
public:
    static constexpr std::string_view kTypeName = "CenteringToggleWithText";
    static void Describe(engine::TypeBuilder<CenteringToggleWithText>& t) {
        t.Field("toggle", &CenteringToggleWithText::toggle);
        t.Field("text", &CenteringToggleWithText::text);
        t.Method("OnTextChanged", &CenteringToggleWithText::OnTextChanged);
    }

    base::Ref<ui::Toggle> toggle;
    base::Ref<ui::Text> text;

    // Measures the label's current text and gives the toggle's rectangle that width.
    void OnTextChanged();
    // The text's width in pixels: the sum of the glyph widths, from the label font's table of
    // rendered characters at the label's size and style, of the characters found there.
    int CalculateLengthOfMessage(const std::string& message) const;

    // The label's localized-text component, when it has one (it raises the text changes).
    const Localize* LabelLocalize() const { return localize_.Get(); }

protected:
    void OnFirstFrame() override;

private:
    base::Ref<Localize> localize_;
};
