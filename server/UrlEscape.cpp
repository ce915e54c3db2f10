/*
 * Converts text to and from percent-encoded form byte by byte. Both encoders share one routine and
 * differ only in how they write a space, and the decoder accepts either result.
 */
#include "server/UrlEscape.h"

#include "platform/engine/HexDigit.h"

#include <cctype>

namespace UrlEscape {

namespace {

bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~';
}

std::string EncodeWith(std::string_view text, bool spaceAsPlus) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // The unsigned cast is needed because isalnum is undefined for negative values and the
        // shift below must give 0 to 15. The byte 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string Encode(std::string_view text) {
    return EncodeWith(text, false);
}

std::string EscapeFormValue(std::string_view text) {
    return EncodeWith(text, true);
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Cannot confuse a real plus sign, which both encoders write as "%2B".
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   engine::HexDigitValue(text[i + 1]) >= 0 &&
                   engine::HexDigitValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter "A". The extra step of 2 plus the loop's own
            // passes all three characters.
            out += static_cast<char>(engine::HexDigitValue(text[i + 1]) * 16 +
                                     engine::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace UrlEscape
