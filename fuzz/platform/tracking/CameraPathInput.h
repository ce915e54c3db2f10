#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Camera path files, written to a file of their own and loaded.
int CameraPathInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
