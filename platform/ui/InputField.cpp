/*
 * Edits one line of text at its end. The text field holds the only copy of the content; Show
 * pushes it to the label and placeholder, and runs before onValueChanged so listeners see an
 * updated display. A press sets focused_, OnTextInput edits while it is set, and OnDeselect clears
 * it.
 */
#include "platform/ui/InputField.h"

#include "platform/ui/detail/Utf8.h"

namespace ui {

void InputField::Describe(engine::TypeBuilder<InputField>& t) {
    t.Field("textComponent", &InputField::textComponent);
    t.Field("placeholder", &InputField::placeholder);
    t.Field("characterLimit", &InputField::characterLimit);
    t.Field("text", &InputField::text);
    t.Field("onValueChanged", &InputField::onValueChanged);
    t.Field("onEndEdit", &InputField::onEndEdit);
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    Show();
}

void InputField::Show() {
    if (Text* label = textComponent.Get()) {
        label->SetText(text);
    }
    if (Graphic* hint = placeholder.Get()) {
        hint->SetEnabled(text.empty());
    }
}

void InputField::SetText(std::string value) {
    // An unchanged value raises no event, so a listener that writes the same text back does not
    // loop.
    if (value == text) {
        return;
    }
    text = std::move(value);
    Show();
    onValueChanged.Invoke(text);
}

void InputField::OnPointerDown(PointerEventData& event) {
    Selectable::OnPointerDown(event);
    focused_ = IsInteractable();
}

void InputField::OnDeselect() {
    // The flag is cleared before the event, so a line break followed by a real deselect ends the
    // edit once.
    if (focused_) {
        focused_ = false;
        onEndEdit.Invoke(text);
    }
}

void InputField::OnTextInput(const std::string& typed) {
    if (!focused_ || !IsInteractable()) {
        return;
    }
    for (char32_t ch : detail::DecodeUtf8(typed)) {
        // A line break ends editing, and the rest of the typed string is dropped.
        if (ch == U'\n' || ch == U'\r') {
            OnDeselect();
            return;
        }
        if (ch == U'\b') {
            // Decoding first removes a whole code point, not one byte of it.
            std::u32string chars = detail::DecodeUtf8(text);
            if (!chars.empty()) {
                chars.pop_back();
                text = detail::EncodeUtf8(chars);
                Show();
                onValueChanged.Invoke(text);
            }
            continue;
        }
        // Measured afresh for each character, since listeners may have changed the text.
        const std::size_t length = detail::DecodeUtf8(text).size();
        if (characterLimit > 0 && static_cast<int>(length) >= characterLimit) {
            continue;
        }
        // The hook works on a copy; its rewrite counts even when it refuses the character.
        std::string next = text;
        char32_t accepted = ch;
        if (onValidateInput) {
            accepted = onValidateInput(next, static_cast<int>(length), ch);
        }
        if (accepted != 0) {
            detail::AppendUtf8(next, accepted);
        }
        if (next != text) {
            text = std::move(next);
            Show();
            onValueChanged.Invoke(text);
        }
    }
}

} // namespace ui
