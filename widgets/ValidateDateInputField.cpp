/*
 * Holds a text field to a day/month/year pattern in two stages. Validate judges each typed
 * character by its position and may pad the text before it; once the text has its full length,
 * OnValueChanged limits the day to the length of the month. OnFirstFrame connects both to the
 * field on the same object. While the second stage writes its result back, applyChanges_ is set,
 * so a change reported by that write is not clamped again.
 */
#include "widgets/ValidateDateInputField.h"

#include "platform/ui/detail/Utf8.h"
#include "widgets/ConvertUtils.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> SplitAtSlash(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = text.find('/', begin);
        // After the last slash the length wraps to a huge number, which substr cuts to the rest of
        // the text. Empty parts are kept: "1//2" gives three.
        parts.push_back(text.substr(begin, slash - begin));
        if (slash == std::string::npos) {
            return parts;
        }
        begin = slash + 1;
    }
}

// A non-empty run of the decimal digits 0 to 9 that fits an int.
std::optional<int> ReadDecimal(std::string_view part) {
    if (part.empty() ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The digits are already checked, so what fails here is a number too large for an int.
    if (error != std::errc() || end != part.data() + part.size()) {
        return std::nullopt;
    }
    return value;
}

// The value of the character at `index`, -1 when there is none or it has no value.
int ValueAt(const std::u32string& chars, std::size_t index) {
    return index < chars.size() ? Lib::ConvertUtils::CharToInt32(chars[index]) : -1;
}

} // namespace

void ValidateDateInputField::OnFirstFrame() {
    mainInputField_ = base::Ref<ui::InputField>(Object().GetComponent<ui::InputField>());
    ui::InputField* field = mainInputField_.Get();
    if (field == nullptr) {
        return;
    }
    // The hook outlives nothing it points at: once this component is gone the field takes
    // every character again.
    field->onValidateInput = [self = base::Ref<ValidateDateInputField>(this)](
                                 std::string& text, int position, char32_t typed) {
        const ValidateDateInputField* validator = self.Get();
        return validator != nullptr ? validator->Validate(text, position, typed) : typed;
    };
    field->onValueChanged.AddFor(*this, [this](const std::string& text) { OnValueChanged(text); });
}

// Gives back the character to insert, or 0 to refuse it. Position counts characters, not bytes,
// hence the decoding.
char32_t ValidateDateInputField::Validate(std::string& text, int position, char32_t typed) const {
    const std::u32string chars = ui::detail::DecodeUtf8(text);
    const bool number = Lib::ConvertUtils::IsNumber(typed);
    const int typedValue = Lib::ConvertUtils::CharToInt32(typed);
    switch (position) {
    case 0:
    case 3:
        // Digits above 3 for the day or above 1 for the month pass here, since a slash typed next
        // can still pad them.
        return number ? typed : 0;
    case 1: {
        const int firstDay = ValueAt(chars, 0);
        if (typed == U'/') {
            if (firstDay == 0) {
                return 0;
            }
            // With "5" in the field, a slash turns the text into "05" and then follows it. A lone
            // 0 is refused above, as padding would give day 00.
            text = "0" + text;
            return U'/';
        }
        // Day pairs 01 to 31 pass, while 00, 32 and above do not. Whether the month has that many
        // days is left to ClampDay, as the month is not typed yet.
        if (!number || firstDay > 3 || (firstDay == 0 && typedValue == 0) ||
            (firstDay == 3 && typedValue > 1)) {
            return 0;
        }
        return typed;
    }
    case 2:
    case 5:
        // Whatever key is pressed here becomes the separator; a digit typed after "12" is replaced
        // by the slash, not kept.
        return U'/';
    case 4: {
        const int firstMonth = ValueAt(chars, 3);
        if (typed == U'/') {
            if (firstMonth == 0) {
                return 0;
            }
            const std::vector<std::string> parts = SplitAtSlash(text);
            // Without a day part and a month part there is no month to pad.
            if (parts.size() < 2) {
                return 0;
            }
            // The same padding for the month: "05/7" becomes "05/07" before the slash.
            text = parts[0] + "/0" + parts[1];
            return U'/';
        }
        // Month pairs 01 to 12 pass.
        if (!number || firstMonth > 1 || (firstMonth == 0 && typedValue == 0) ||
            (firstMonth == 1 && typedValue > 2)) {
            return 0;
        }
        return typed;
    }
    default:
        // The year takes any number character; a negative position is refused.
        return position >= 6 && number ? typed : 0;
    }
}

void ValidateDateInputField::OnValueChanged(const std::string& text) {
    if (ui::detail::DecodeUtf8(text).size() != static_cast<std::size_t>(DATE_LENGTH) ||
        applyChanges_) {
        applyChanges_ = false;
        return;
    }
    applyChanges_ = true;
    ui::InputField* field = mainInputField_.Get();
    if (const std::optional<std::string> clamped = ClampDay(text); clamped && field != nullptr) {
        // ClampDay also returns a text for a day that already fits, so the write-back happens for
        // valid dates too.
        field->SetText(*clamped);
    }
    // Cleared here as well, so that a write-back that changed nothing does not swallow the
    // next change's clamp.
    applyChanges_ = false;
}

std::optional<std::string> ValidateDateInputField::ClampDay(const std::string& text) {
    const std::vector<std::string> parts = SplitAtSlash(text);
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const std::optional<int> day = ReadDecimal(parts[0]);
    const std::optional<int> month = ReadDecimal(parts[1]);
    const std::optional<int> year = ReadDecimal(parts[2]);
    if (!day || !month || !year || *month < 1 || *month > 12 || *year < 1) {
        return std::nullopt;
    }
    // "31/02/2024" becomes "29/02/2024" and "31/04/2024" becomes "30/04/2024"; the month and year
    // parts are copied as typed.
    const int clamped = std::min(*day, DaysInMonth(*year, *month));
    std::string out = clamped < 10 ? "0" + std::to_string(clamped) : std::to_string(clamped);
    return out + "/" + parts[1] + "/" + parts[2];
}

int ValidateDateInputField::DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) {
        return 29;
    }
    // The month must be 1 to 12 to stay inside the table; ClampDay checks that before calling.
    return kDays[month - 1];
}
