#pragma once

#include "platform/media/DecodeResult.h"

#include <filesystem>
#include <string_view>

namespace media::detail {

// The local path of a "file://" address; any other address is an error.
DecodeResult<std::filesystem::path> PathFromAddress(std::string_view address);

} // namespace media::detail
