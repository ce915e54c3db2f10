// A file is taken whole or refused with a reason; a taken one writes back byte for byte, and
// the tracker takes each of its targets or names it among the refused ones, never throwing.
#include "fuzz/platform/tracking/TargetDataInput.h"

#include "fuzz/FuzzCheck.h"
#include "platform/tracking/ImageTracker.h"
#include "platform/tracking/TargetDataFile.h"

#include <vector>

namespace fuzzing {

int TargetDataInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    base::Result<std::vector<tracking::TargetData>> parsed = tracking::ParseTargets(bytes);
    if (!parsed.Ok()) {
        Require(!parsed.Error().empty(), "a refused file says why");
        return 0;
    }
    Require(tracking::SerializeTargets(parsed.Value()) == bytes,
            "a taken file writes back byte for byte");
    const int count = static_cast<int>(parsed->size());
    std::vector<std::string> names;
    for (const tracking::TargetData& t : parsed.Value()) {
        names.push_back(t.name);
    }
    tracking::ImageTracker tracker;
    const base::Status added = tracker.AddTargets(std::move(parsed.Value()));
    Require(tracker.TargetCount() <= count, "no target from nowhere");
    Require(added.Ok() == (tracker.TargetCount() == count), "every refused target is reported");
    for (const std::string& name : names) {
        Require(tracker.TargetId(name) >= 0 || added.ErrorText().find(name) != std::string::npos,
                "a target is loaded or named among the refused");
    }
    return 0;
}

} // namespace fuzzing
