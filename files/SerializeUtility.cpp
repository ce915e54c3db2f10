/*
 * Converts between bytes, Base64 and UTF-8 text without keeping any state. The text versions of
 * the Base64 calls wrap the byte versions, and decoding to text ends in BytesToText, which repairs
 * invalid UTF-8 where the byte version returns the data exactly. OpenSSL does the Base64
 * arithmetic, while the checks on white space, length and padding are made here before it is
 * called.
 */
#include "files/SerializeUtility.h"

#include <algorithm>
#include <cstddef>
#include <openssl/evp.h>

namespace Norvale::Utils {

namespace {

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths, so large inputs go in whole groups.
constexpr std::size_t kEncodeChunk = std::size_t{3} << 28;
// A multiple of 4 characters, as the encoding chunk is a multiple of 3 bytes, so no group is split
// and padding can occur only in the last chunk. Both sizes, and the 2^30 characters a full
// encoding chunk yields, fit in an int.
constexpr std::size_t kDecodeChunk = std::size_t{4} << 28;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Leaves out '=', which Base64DecodeBytes counts separately and accepts only at the end.
bool IsBase64Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

} // namespace

std::string SerializeUtility::Base64Encode(std::string_view plainText) {
    return Base64EncodeBytes(
        {reinterpret_cast<const std::uint8_t*>(plainText.data()), plainText.size()});
}

base::Result<std::string, CodecErrorKind>
SerializeUtility::Base64Decode(std::string_view base64EncodedData) {
    auto bytes = Base64DecodeBytes(base64EncodedData);
    if (!bytes) {
        return bytes.Error();
    }
    return BytesToText(*bytes);
}

std::string SerializeUtility::Base64EncodeBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Each started group of 3 bytes takes 4 characters: 1 byte gives (1 + 2) / 3 * 4 = 4, and 0
    // bytes give 0.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::string chunkText;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kEncodeChunk) {
        const std::size_t n = std::min(kEncodeChunk, bytes.size() - pos);
        // One spare byte for the terminating NUL that EVP_EncodeBlock always writes.
        chunkText.resize((n + 2) / 3 * 4 + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(chunkText.data()),
                                            bytes.data() + pos, static_cast<int>(n));
        // The returned count excludes the NUL, so the chunks join without a gap.
        out.append(chunkText.data(), static_cast<std::size_t>(written));
    }
    return out;
}

base::Result<Bytes, CodecErrorKind>
SerializeUtility::Base64DecodeBytes(std::string_view base64EncodedData) {
    std::string digits;
    digits.reserve(base64EncodedData.size());
    for (char c : base64EncodedData) {
        if (!IsBase64Space(c)) {
            digits.push_back(c);
        }
    }
    // Measured after white space is dropped, so line breaks do not count. Empty or all-blank input
    // passes and decodes to no bytes.
    if (digits.size() % 4 != 0) {
        return base::Result<Bytes, CodecErrorKind>::Fail(
            CodecErrorKind::Format, "not valid Base64: the length is not a multiple of 4");
    }
    std::size_t padding = 0;
    // Counts at most two '=' from the end. A third one, or one further in, stays in the range
    // checked next and is rejected there as outside the alphabet.
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=') {
        ++padding;
    }
    const bool alphabetOnly =
        std::all_of(digits.begin(), digits.end() - static_cast<std::ptrdiff_t>(padding),
                    [](char c) { return IsBase64Digit(c); });
    if (!alphabetOnly) {
        return base::Result<Bytes, CodecErrorKind>::Fail(
            CodecErrorKind::Format,
            "not valid Base64: a character outside the alphabet or a misplaced '='");
    }

    Bytes out;
    out.resize(digits.size() / 4 * 3);
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < digits.size(); pos += kDecodeChunk) {
        const std::size_t n = std::min(kDecodeChunk, digits.size() - pos);
        const int got = EVP_DecodeBlock(out.data() + written,
                                        reinterpret_cast<const unsigned char*>(digits.data() + pos),
                                        static_cast<int>(n));
        if (got < 0) {
            return base::Result<Bytes, CodecErrorKind>::Fail(CodecErrorKind::Format,
                                                             "not valid Base64");
        }
        written += static_cast<std::size_t>(got);
    }
    // EVP_DecodeBlock counts the padding as zero bytes; they are not part of the data.
    out.resize(written - padding);
    return out;
}

Bytes SerializeUtility::TextToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Copies valid sequences unchanged and walks on by at least one byte per turn, so it ends on any
// input. The output can outgrow the reserved size, since one bad byte becomes three.
std::string SerializeUtility::BytesToText(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The accepted range of the first continuation byte excludes overlong forms, surrogates
        // and code points above U+10FFFF; later continuation bytes are always 80..BF.
        int needed = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead == 0xE0) {
            needed = 2;
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            needed = 2;
        } else if (lead == 0xED) {
            needed = 2;
            high = 0x9F;
        } else if (lead == 0xF0) {
            needed = 3;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            needed = 3;
        } else if (lead == 0xF4) {
            needed = 3;
            high = 0x8F;
        }
        std::size_t end = i + 1;
        int got = 0;
        while (got < needed && end < bytes.size()) {
            const std::uint8_t c = bytes[end];
            // The narrowed range applies to the first continuation byte only. In ED A0 80, A0 is
            // above 9F, so ED is replaced alone, and A0 and 80 then each count as a bad lead:
            // three replacements.
            if (c < (got == 0 ? low : 0x80) || c > (got == 0 ? high : 0xBF)) {
                break;
            }
            ++end;
            ++got;
        }
        // Input that stops in mid-sequence also fails this test. In E2 82 41 the first two bytes
        // become one replacement and 41 is read next as \"A\".
        if (needed > 0 && got == needed) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
        } else {
            // The maximal invalid subpart becomes one U+FFFD; the byte that broke it starts over.
            out.append(kReplacementCharacter);
        }
        i = end;
    }
    return out;
}

} // namespace Norvale::Utils
