#pragma once

#include "platform/base/Result.h"

#include <filesystem>
#include <string_view>

namespace media::detail {

// The local path of a "file://" address; any other address is an error.
base::Result<std::filesystem::path> PathFromAddress(std::string_view address);

} // namespace media::detail
