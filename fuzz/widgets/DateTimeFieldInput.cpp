// The bytes are keys typed into the field, as the field hands them to its validator (the
// character limit first, then the hook, then the day clamp once the date is complete), and
// then one direct call of the validator: a position byte, a typed character in four bytes and
// any text so far, as code may have set it.
#include "fuzz/widgets/DateTimeFieldInput.h"

#include "fuzz/FuzzCheck.h"
#include "platform/ui/detail/Utf8.h"
#include "widgets/ValidateDateInputField.h"
#include "widgets/ValidateTimeInputField.h"

#include <optional>
#include <string>

namespace fuzzing {
namespace {

using ui::detail::AppendUtf8;
using ui::detail::DecodeUtf8;

// Digits of other scripts do not count, so subtracting U'0' from an accepted character gives 0 to
// 9.
bool IsAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// The two-digit number at `at`, when both characters are the digits 0 to 9.
std::optional<int> TwoDigits(const std::u32string& chars, std::size_t at) {
    // The length is tested first, which keeps both reads inside the text: a month at 3 needs five
    // characters.
    if (chars.size() < at + 2 || !IsAsciiDigit(chars[at]) || !IsAsciiDigit(chars[at + 1])) {
        return std::nullopt;
    }
    return static_cast<int>(chars[at] - U'0') * 10 + static_cast<int>(chars[at + 1] - U'0');
}

struct Call {
    int position = 0;
    char32_t typed = 0;
    std::string text;
};

// Lays the raw bytes out as one call: byte 0 is the position, bytes 1 to 4 the character, the rest
// the text. Five bytes give an empty text, fewer give no call.
std::optional<Call> DirectCall(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return std::nullopt;
    }
    Call call;
    // Read as signed, so 0xFF becomes -1 and positions before the start or past the end of the
    // text are tried as well.
    call.position = static_cast<signed char>(data[0]);
    // Lowest byte first: 2F 00 00 00 is U'/'. The value may lie outside Unicode.
    call.typed = static_cast<char32_t>(data[1]) | static_cast<char32_t>(data[2]) << 8 |
                 static_cast<char32_t>(data[3]) << 16 | static_cast<char32_t>(data[4]) << 24;
    call.text.assign(reinterpret_cast<const char*>(data + 5), size - 5);
    return call;
}

// The month padding as the field defines it: the day part, "/0", then the month part, where
// the parts lie between the first "/" and the next (text past that one is not kept).
std::string MonthPadded(const std::string& before) {
    // For "12/3" the slash is at 2 and there is no next one, so the last substr runs to the end
    // and the result is "12/03". For "1/2/3" the next slash is at 3, which gives "1/02".
    const std::size_t slash = before.find('/');
    const std::size_t next = before.find('/', slash + 1);
    return before.substr(0, slash) + "/0" + before.substr(slash + 1, next - slash - 1);
}

void CheckClamp(const std::string& text) {
    const std::optional<std::string> clamped = ValidateDateInputField::ClampDay(text);
    if (!clamped) {
        return;
    }
    // Clamping a clamped date must answer with that same date, not with none.
    Require(ValidateDateInputField::ClampDay(*clamped) == clamped, "the day clamp is settled");
    const std::u32string chars = DecodeUtf8(*clamped);
    const std::optional<int> day = TwoDigits(chars, 0);
    // Two digits promise only two characters. If there is no third, chars[2] is the string's
    // terminating zero, so the check fails without reading past the end.
    Require(day.has_value() && chars[2] == U'/', "a clamped date starts with a two-digit day");
}

} // namespace

int DateFieldInput(const std::uint8_t* data, std::size_t size) {
    static const ValidateDateInputField validator;
    constexpr int kLimit = ValidateDateInputField::DATE_LENGTH;
    std::string text;
    for (char32_t typed : DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size))) {
        // Counted in characters, not bytes, because it serves both as the typing position and
        // against the limit.
        const int length = static_cast<int>(DecodeUtf8(text).size());
        if (length >= kLimit) {
            continue;
        }
        // The validator may rewrite the text it is given, so it works on a copy. A "/" typed after
        // "1" may turn the copy into "01" and be accepted, which leaves "01/".
        std::string next = text;
        const char32_t accepted = validator.Validate(next, length, typed);
        Require(accepted == 0 || accepted == typed || accepted == U'/',
                "the date validator answers the typed character, the separator or none");
        if (accepted != 0) {
            AppendUtf8(next, accepted);
        }
        // A refused key changes nothing, and this text has already been checked.
        if (next == text) {
            continue;
        }
        text = std::move(next);
        // The day is clamped only at full length; the checks below then see the clamped text.
        if (DecodeUtf8(text).size() == static_cast<std::size_t>(kLimit)) {
            if (const auto clamped = ValidateDateInputField::ClampDay(text)) {
                text = *clamped;
            }
        }
        const std::u32string chars = DecodeUtf8(text);
        Require(chars.size() <= static_cast<std::size_t>(kLimit), "the date keeps its limit");
        // Each separator is required only once its place is filled, and the length test keeps the
        // index in range.
        Require(chars.size() <= 2 || chars[2] == U'/', "the day is followed by its separator");
        Require(chars.size() <= 5 || chars[5] == U'/', "the month is followed by its separator");
        // A half-typed day gives no number and is not judged yet; "00" and "32" fail.
        if (const auto day = TwoDigits(chars, 0)) {
            Require(*day >= 1 && *day <= 31, "a typed day is 01 to 31");
        }
        if (const auto month = TwoDigits(chars, 3)) {
            Require(*month >= 1 && *month <= 12, "a typed month is 01 to 12");
        }
    }
    CheckClamp(text);

    // The same bytes serve again, now as a text that typing need not be able to reach.
    if (auto call = DirectCall(data, size)) {
        const std::string before = call->text;
        const char32_t accepted = validator.Validate(call->text, call->position, call->typed);
        Require(accepted == 0 || accepted == call->typed || accepted == U'/',
                "the date validator answers the typed character, the separator or none");
        if (call->text != before) {
            // The only places for a rewrite are just after a one-digit day (position 1) or a
            // one-digit month behind a two-digit day (position 4).
            Require(accepted == U'/' && call->typed == U'/' &&
                        (call->position == 1 || call->position == 4),
                    "only a typed separator rewrites the date");
            // "5" becomes "05" and "12/3" becomes "12/03". The separator itself is not in the text
            // yet; it is the returned character, left to the caller to append.
            Require(call->position == 1 ? call->text == "0" + before
                                        : call->text == MonthPadded(before),
                    "a rewrite pads the day or the month with one zero");
        }
        // The clamp gets the text from before the call, since the validator may have padded the
        // other copy.
        CheckClamp(before);
    }
    return 0;
}

// Follows the date's typing loop, but with no clamp at full length.
int TimeFieldInput(const std::uint8_t* data, std::size_t size) {
    static const ValidateTimeInputField validator;
    constexpr int kLimit = 5;
    std::string text;
    for (char32_t typed : DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size))) {
        const int length = static_cast<int>(DecodeUtf8(text).size());
        if (length >= kLimit) {
            continue;
        }
        std::string next = text;
        const char32_t accepted = validator.Validate(next, length, typed);
        Require(accepted == 0 || accepted == typed || accepted == U':',
                "the time validator answers the typed character, the separator or none");
        if (accepted != 0) {
            AppendUtf8(next, accepted);
        }
        text = std::move(next);
        const std::u32string chars = DecodeUtf8(text);
        Require(chars.size() <= static_cast<std::size_t>(kLimit), "the time keeps its limit");
        Require(chars.size() <= 2 || chars[2] == U':', "the hour is followed by its separator");
        if (const auto hour = TwoDigits(chars, 0)) {
            Require(*hour <= 23, "a typed hour is 00 to 23");
        }
        // The tens digit of the minute is judged as soon as it is typed, without waiting for the
        // second: "12:6" already fails, while after "12:5" any digit stays within 59.
        if (chars.size() > 3 && IsAsciiDigit(chars[3])) {
            Require(chars[3] <= U'5', "a typed minute is 00 to 59");
        }
    }

    if (auto call = DirectCall(data, size)) {
        const std::string before = call->text;
        const char32_t accepted = validator.Validate(call->text, call->position, call->typed);
        Require(accepted == 0 || accepted == call->typed || accepted == U':',
                "the time validator answers the typed character, the separator or none");
        // Only the hour can be padded: "7" with ":" typed at position 1 becomes "07", and the
        // colon is returned.
        if (call->text != before) {
            Require(accepted == U':' && call->typed == U':' && call->position == 1 &&
                        call->text == "0" + before,
                    "only a separator typed second pads the hour");
        }
    }
    return 0;
}

} // namespace fuzzing
