#pragma once

#include "platform/tracking/TargetData.h"

#include <filesystem>
#include <string>
#include <vector>

namespace content {

struct ReportVideo {
    std::string name;
    std::int64_t bytes = 0;
    double seconds = 0.0;
};

// For each target, the other target of the set that shares most of its features (empty for a
// set of one): the plate a visitor's camera would most easily take it for.
std::vector<std::string> MostConfusedWith(const std::vector<tracking::TargetData>& targets);

// Writes OUT/report.html with a thumbnail of every plate in OUT/report/, its rating, the plate
// it is most easily confused with beside it, and every video's size and duration.
bool WriteReport(const std::filesystem::path& out, const std::vector<tracking::TargetData>& targets,
                 const std::vector<std::filesystem::path>& images,
                 const std::vector<ReportVideo>& videos, std::string& error);

} // namespace content
