#pragma once

#include "platform/base/Result.h"
#include "platform/scripting/detail/ScriptCommand.h"

#include <string>
#include <vector>

namespace scripting::detail {

// The commands of a script's text, or "SOURCE:LINE: what is wrong" for the first line that is
// unknown or malformed.
base::Result<std::vector<ScriptCommand>> ParseScript(const std::string& text,
                                                     const std::string& source);

} // namespace scripting::detail
