#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// The stored-text reader of the file store on any file content.
int StoredTextInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
