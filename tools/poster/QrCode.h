#pragma once

#include <string>
#include <vector>

namespace poster {

// A QR symbol's modules, without its quiet zone: size x size, row by row, true for dark.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;

    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// Encodes the text as bytes at error correction Q, in the smallest symbol that holds it. An
// empty text, or one longer than the largest symbol holds, is refused with the reason.
bool EncodeQr(const std::string& text, QrCode& code, std::string& error);

} // namespace poster
