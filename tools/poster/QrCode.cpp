#include "tools/poster/QrCode.h"

#include <cerrno>
#include <memory>
#include <qrencode.h>

namespace poster {

bool EncodeQr(const std::string& text, QrCode& code, std::string& error) {
    if (text.empty()) {
        error = "an empty text makes no QR code";
        return false;
    }
    errno = 0;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_Q, QR_MODE_8, 1), &QRcode_free);
    if (!symbol) {
        error = errno == ERANGE ? "too long for a QR code (" + std::to_string(text.size()) +
                                      " bytes; one holds at most 1663 at error correction Q)"
                                : "cannot be encoded as a QR code";
        return false;
    }
    code.size = symbol->width;
    code.dark.resize(static_cast<std::size_t>(code.size) * code.size);
    for (std::size_t i = 0; i < code.dark.size(); ++i) {
        // The lowest bit of each byte is the module's colour; the others say what it is part of.
        code.dark[i] = (symbol->data[i] & 1) != 0;
    }
    return true;
}

} // namespace poster
