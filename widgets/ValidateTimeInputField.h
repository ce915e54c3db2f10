#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/InputField.h"

#include <string>

// Turns the input field on its scene object into a time field, hh:mm, while the user types:
// each character is tested against its position, the separator goes in by itself and a
// one-digit hour is padded with a zero.
class ValidateTimeInputField : public engine::ComponentOf<ValidateTimeInputField> {
public:
    static constexpr std::string_view kTypeName = "ValidateTimeInputField";

    ui::InputField* MainInputField() const { return mainInputField_.Get(); }

    // The field's validation hook: the character to insert at `position`, 0 to refuse it;
    // it may rewrite the text so far first.
    char32_t Validate(std::string& text, int position, char32_t typed) const;

protected:
    void OnFirstFrame() override;

private:
    base::Ref<ui::InputField> mainInputField_;
};
