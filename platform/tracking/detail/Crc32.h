#pragma once

#include <cstddef>
#include <cstdint>

namespace tracking::detail {

// CRC-32 (IEEE 802.3, reflected, as in zlib).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

} // namespace tracking::detail
