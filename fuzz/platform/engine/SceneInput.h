#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Scene files and templates, as JSON, through the loader of one engine kept for the run.
int SceneInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
