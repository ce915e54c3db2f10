/*
 * Converts text between UTF-8 bytes and UTF-32 code points, replacing bad input with U+FFFD
 * instead of reporting an error. DecodeUtf8 consumes one whole sequence or one bad byte per step,
 * while EncodeUtf8 passes each character to AppendUtf8. Both directions refuse the same values:
 * surrogates and anything above 0x10ffff.
 */
#include "platform/ui/detail/Utf8.h"

#include <cstdint>

namespace ui::detail {

namespace {

constexpr char32_t kReplacement = 0xfffd;

bool IsContinuation(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

} // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Stays 0 for a lead byte that cannot start a sequence, such as a stray continuation byte,
        // and so marks it invalid below.
        int length = 0;
        char32_t ch = 0;
        // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        char32_t minimum = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            ch = lead & 0x1f;
            minimum = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            ch = lead & 0x0f;
            minimum = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            ch = lead & 0x07;
            minimum = 0x10000;
        }
        // Checked before the loop reads on, so a sequence cut off by the end of the text is
        // invalid and not read past.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = IsContinuation(c);
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20ac.
            ch = (ch << 6) | (c & 0x3f);
        }
        if (valid && ch >= minimum && ch <= 0x10ffff && !(ch >= 0xd800 && ch <= 0xdfff)) {
            out.push_back(ch);
            i += static_cast<std::size_t>(length);
        } else {
            out.push_back(kReplacement);
            // Skips one byte whatever length the lead announced, so a good character after a
            // broken start survives: E2 41 gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) {
        ch = kReplacement;
    }
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3f)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3f)));
    }
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        AppendUtf8(out, ch);
    }
    return out;
}

} // namespace ui::detail
