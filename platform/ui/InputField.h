#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

#include <functional>
#include <string>

namespace ui {

// A one-line text entry. A press gives it the keyboard focus; each typed character goes
// through the validation hook, which answers the character to insert (0: refuse it) and may
// rewrite the text so far first. Every change raises onValueChanged with the new text.
class InputField : public engine::ComponentOf<InputField, Selectable>, public ITextInputHandler {
public:
    static constexpr std::string_view kTypeName = "InputField";
    static void Describe(engine::TypeBuilder<InputField>& t);

    // validate(text so far, position of the new character, typed character).
    using Validator = std::function<char32_t(std::string& text, int position, char32_t typed)>;

    base::Ref<Text> textComponent;
    base::Ref<Graphic> placeholder; // shown while the text is empty
    int characterLimit = 0;         // 0: no limit
    std::string text;
    Validator onValidateInput;
    engine::Event<std::string> onValueChanged;
    engine::Event<std::string> onEndEdit;

    const std::string& GetText() const { return text; }
    // Sets the text as code does: no validation, but listeners hear of it.
    void SetText(std::string value);
    bool IsFocused() const { return focused_; }

    void OnPointerDown(PointerEventData& event) override;
    void OnTextInput(const std::string& typed) override;
    void OnDeselect() override;

protected:
    void OnEnable() override;

private:
    void Show();
    bool focused_ = false;
};

} // namespace ui
