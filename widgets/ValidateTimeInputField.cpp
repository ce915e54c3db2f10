/*
 * Filters a time one character at a time: the first frame installs a hook on the input field
 * beside this component, and Validate, which stores nothing, judges each character by its position
 * and the text so far.
 */
#include "widgets/ValidateTimeInputField.h"

#include "platform/ui/detail/Utf8.h"
#include "widgets/ConvertUtils.h"

void ValidateTimeInputField::OnFirstFrame() {
    mainInputField_ = base::Ref<ui::InputField>(Object().GetComponent<ui::InputField>());
    ui::InputField* field = mainInputField_.Get();
    if (field == nullptr) {
        return;
    }
    // The hook outlives nothing it points at: once this component is gone the field takes
    // every character again.
    field->onValidateInput = [self = base::Ref<ValidateTimeInputField>(this)](
                                 std::string& text, int position, char32_t typed) {
        const ValidateTimeInputField* validator = self.Get();
        return validator != nullptr ? validator->Validate(text, position, typed) : typed;
    };
}

char32_t ValidateTimeInputField::Validate(std::string& text, int position, char32_t typed) const {
    const bool number = Lib::ConvertUtils::IsNumber(typed);
    const int typedValue = Lib::ConvertUtils::CharToInt32(typed);
    switch (position) {
    case 0:
        return number ? typed : 0;
    case 1: {
        // A colon after one digit ends the hour early: "7" is rewritten to "07", then the colon
        // follows, giving "07:".
        if (typed == U':') {
            text = "0" + text;
            return U':';
        }
        const std::u32string chars = ui::detail::DecodeUtf8(text);
        const int firstHour = chars.empty() ? -1 : Lib::ConvertUtils::CharToInt32(chars[0]);
        // Holds the hour to 23: after 2 only 0 to 3 pass, and after 3 to 9 no digit does, so only
        // the colon above continues.
        if (!number || firstHour > 2 || (firstHour == 2 && typedValue > 3)) {
            return 0;
        }
        return typed;
    }
    case 2:
        return U':';
    case 3:
        return number && typedValue <= 5 ? typed : 0;
    default:
        return position >= 4 && number ? typed : 0;
    }
}
