#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Tracker data files, parsed and handed to a tracker of their own.
int TargetDataInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
