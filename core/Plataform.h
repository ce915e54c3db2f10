#pragma once

#include <cstdint>

// Which build the app runs as.
enum class Plataform : std::int32_t { Standalone = 0, Mobile = 1 };
