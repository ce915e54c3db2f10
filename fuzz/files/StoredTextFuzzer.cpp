// The stored-text reader on any bytes: the enciphered reading, then the plain Base64 one.
// Neither may crash, and whatever deciphers must encipher back to text that deciphers again.
#include "files/SecurityUtils.h"
#include "files/SerializeUtility.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto deciphered = Norvale::Utils::SecurityUtils::DecryptBase64(text)) {
        auto again = Norvale::Utils::SecurityUtils::EncryptBase64(*deciphered);
        if (!again || !Norvale::Utils::SecurityUtils::DecryptBase64(*again)) {
            std::abort();
        }
    } else if (auto plain = Norvale::Utils::SerializeUtility::Base64Decode(text)) {
        (void)plain->size();
    }
    return 0;
}
