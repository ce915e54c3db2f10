#include "localization/RegexUnescape.h"

#include "platform/engine/HexDigit.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <optional>
#include <pcre2.h>
#include <stdexcept>

namespace Lib {
namespace {

// Exactly `count` hexadecimal digits at `at`.
std::optional<char32_t> Hex(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    char32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = engine::HexDigitValue(text[at + i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

bool IsAsciiWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Letters, digits and connectors outside ASCII are word characters too; PCRE2's Unicode
// properties decide, so the rule matches the expression engine's own \w.
struct UnicodeWord {
    pcre2_code* code = nullptr;
    UnicodeWord() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"(\w)"), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_MATCH_INVALID_UTF,
                             &error, &offset, nullptr);
        if (code == nullptr) {
            throw std::logic_error("the word-character expression does not compile");
        }
    }
    ~UnicodeWord() { pcre2_code_free(code); }
    UnicodeWord(const UnicodeWord&) = delete;
    UnicodeWord& operator=(const UnicodeWord&) = delete;

    bool Matches(std::string_view bytes) const {
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create(1, nullptr), &pcre2_match_data_free);
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(bytes.data()), bytes.size(), 0, 0,
                           data.get(), nullptr) >= 0;
    }
};

// The length of the UTF-8 sequence that starts with this byte, 0 for a byte that cannot.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

void AppendUtf8(std::string& out, char32_t ch) {
    if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
        ch = 0xFFFD;
    }
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

namespace {

// A "u" escape of four hexadecimal digits; a high surrogate followed by an escaped low one is
// one character.
std::size_t UnicodeEscape(std::string_view text, std::size_t i, std::string& out) {
    const auto code = Hex(text, i + 2, 4);
    if (!code) {
        return 0;
    }
    char32_t ch = *code;
    std::size_t used = 6;
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' &&
        text[i + 7] == 'u') {
        if (const auto low = Hex(text, i + 8, 4); low && *low >= 0xDC00 && *low <= 0xDFFF) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (*low - 0xDC00);
            used = 12;
        }
    }
    AppendUtf8(out, ch);
    return used;
}

// A "c" escape: the control character of the letter after it (either case) or of one of the
// characters from "@" to "_".
std::size_t ControlEscape(std::string_view text, std::size_t i, std::string& out) {
    char letter = i + 2 < text.size() ? text[i + 2] : '\0';
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (letter < '@' || letter > '_') {
        return 0;
    }
    out.push_back(static_cast<char>(letter - '@'));
    return 3;
}

// A backslash before anything but a letter escape: up to three octal digits give a code, any
// other character stands for itself unless it is a word character.
std::size_t OtherEscape(std::string_view text, std::size_t i, std::string& out) {
    const char next = text[i + 1];
    if (next >= '0' && next <= '7') {
        unsigned value = 0;
        std::size_t digits = 0;
        while (digits < 3 && i + 1 + digits < text.size() && text[i + 1 + digits] >= '0' &&
               text[i + 1 + digits] <= '7') {
            value = value * 8 + static_cast<unsigned>(text[i + 1 + digits] - '0');
            ++digits;
        }
        AppendUtf8(out, value & 0xFF);
        return 1 + digits;
    }
    if (static_cast<unsigned char>(next) < 0x80) {
        if (IsAsciiWord(next)) {
            return 0;
        }
        out.push_back(next);
        return 2;
    }
    static const UnicodeWord word;
    const std::size_t length = SequenceLength(static_cast<unsigned char>(next));
    const std::string_view sequence = length == 0 ? std::string_view() : text.substr(i + 1, length);
    if (sequence.size() != length || length == 0 || word.Matches(sequence)) {
        return 0;
    }
    out.append(sequence);
    return 1 + length;
}

// The escape that starts with the backslash at text[i], appended to `out`. Answers how many
// characters it took; 0 (nothing appended) when it is no escape of the rules.
std::size_t Escape(std::string_view text, std::size_t i, std::string& out) {
    switch (text[i + 1]) {
    case 'n':
        out.push_back('\n');
        return 2;
    case 't':
        out.push_back('\t');
        return 2;
    case 'r':
        out.push_back('\r');
        return 2;
    case 'f':
        out.push_back('\f');
        return 2;
    case 'v':
        out.push_back('\v');
        return 2;
    case 'a':
        out.push_back('\a');
        return 2;
    case 'e':
        out.push_back('\x1b');
        return 2;
    case 'b':
        out.push_back('\b');
        return 2;
    case 'x':
        if (const auto code = Hex(text, i + 2, 2)) {
            AppendUtf8(out, *code);
            return 4;
        }
        return 0;
    case 'u':
        return UnicodeEscape(text, i, out);
    case 'c':
        return ControlEscape(text, i, out);
    default:
        return OtherEscape(text, i, out);
    }
}

} // namespace

std::string RegexUnescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (const std::size_t used = Escape(text, i, out); used > 0) {
            i += used;
        } else {
            // Not an escape of the rules: the backslash stays, the text after it is read on.
            out.push_back('\\');
            ++i;
        }
    }
    return out;
}

} // namespace Lib
