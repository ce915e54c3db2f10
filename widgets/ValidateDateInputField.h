#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/InputField.h"

#include <optional>
#include <string>

// Turns the input field on its scene object into a date field, dd/mm/yyyy, while the user
// types: each character is tested against its position, the separators go in by themselves, a
// one-digit day or month is padded with a zero, and once the date is complete its day is
// clamped to the length of the month (Gregorian calendar).
class ValidateDateInputField : public engine::ComponentOf<ValidateDateInputField> {
public:
    static constexpr std::string_view kTypeName = "ValidateDateInputField";

    static constexpr int DATE_LENGTH = 10;

    ui::InputField* MainInputField() const { return mainInputField_.Get(); }
    // Whether the day clamp is writing the text back (its own change is then let through).
    bool ApplyChanges() const { return applyChanges_; }

    // The field's validation hook: the character to insert at `position`, 0 to refuse it;
    // it may rewrite the text so far first.
    char32_t Validate(std::string& text, int position, char32_t typed) const;
    // The field's text-changed listener: the day clamp.
    void OnValueChanged(const std::string& text);

    // The date with its day clamped to the month, the day in two digits; nothing when the
    // text is not three decimal numbers between "/" naming a month of a year from 1 on.
    static std::optional<std::string> ClampDay(const std::string& text);
    static int DaysInMonth(int year, int month);

protected:
    void OnFirstFrame() override;

private:
    base::Ref<ui::InputField> mainInputField_;
    bool applyChanges_ = false;
};
