#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// The date field's validator and day clamp: keys typed into a field of ten characters, then
// direct calls with any text so far, position and character.
int DateFieldInput(const std::uint8_t* data, std::size_t size);
// The time field's validator, the same way, on a field of five characters.
int TimeFieldInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
