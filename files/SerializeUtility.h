#pragma once

#include "files/CodecErrorKind.h"
#include "platform/base/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norvale::Utils {

using Bytes = std::vector<std::uint8_t>;

// Plain Base64 of texts (RFC 4648 standard alphabet, "=" padding, no line breaks) and the UTF-8
// conversions shared with the cipher. Texts are std::string holding UTF-8.
class SerializeUtility {
public:
    SerializeUtility() = delete;

    // Base64 of the UTF-8 bytes of the text; names the version marker files.
    static std::string Base64Encode(std::string_view plainText);
    // The text whose UTF-8 bytes the Base64 holds; a Format error when it is not Base64.
    static base::Result<std::string, CodecErrorKind>
    Base64Decode(std::string_view base64EncodedData);

    static std::string Base64EncodeBytes(std::span<const std::uint8_t> bytes);
    // ASCII white space is skipped, as readers of the stored files always did; anything else
    // outside the alphabet, a wrong length or a misplaced "=" is a Format error.
    static base::Result<Bytes, CodecErrorKind>
    Base64DecodeBytes(std::string_view base64EncodedData);

    // The bytes of a UTF-8 text, unchanged and without a byte-order mark.
    static Bytes TextToBytes(std::string_view text);
    // Bytes read as UTF-8; each maximal invalid subsequence becomes U+FFFD, so it never fails.
    static std::string BytesToText(std::span<const std::uint8_t> bytes);
};

} // namespace Norvale::Utils
