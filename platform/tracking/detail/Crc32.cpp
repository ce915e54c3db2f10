/*
 * Checksums a buffer with one table lookup per byte; the table is built on the first call.
 */
#include "platform/tracking/detail/Crc32.h"

#include <array>

namespace tracking::detail {

namespace {

std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

} // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Initialised once, even when several threads make the first call.
    static const std::array<std::uint32_t, 256> table = MakeTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        // One lookup does the work of eight single-bit steps.
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    }
    // Empty input gives 0: the two inversions cancel.
    return crc ^ 0xFFFFFFFFu;
}

} // namespace tracking::detail
