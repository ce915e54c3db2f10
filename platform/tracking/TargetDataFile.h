#pragma once

#include "platform/base/Result.h"
#include "platform/tracking/TargetData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tracking {

// The tracker data file: magic "MUTD", a format version, the payload size, a CRC-32 of the
// payload, then the payload (a list of targets). A file is accepted whole or not at all.
inline constexpr std::uint32_t kTargetFileVersion = 1;

std::vector<std::uint8_t> SerializeTargets(const std::vector<TargetData>& targets);
base::Result<std::vector<TargetData>> ParseTargets(const std::vector<std::uint8_t>& bytes);

base::Status SaveTargetFile(const std::string& path, const std::vector<TargetData>& targets);
base::Result<std::vector<TargetData>> LoadTargetFile(const std::string& path);

} // namespace tracking
