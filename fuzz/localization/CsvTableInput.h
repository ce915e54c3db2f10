#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// The translation table's parser and unescape rules on any bytes.
int CsvTableInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
