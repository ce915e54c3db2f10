#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// A settings file over the defaults, and one --set over that.
int SettingsInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
