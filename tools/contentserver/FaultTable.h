#pragma once

#include "tools/contentserver/Fault.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace contentserver {

// The faults given on the command line, in order; the first one that matches a request and has
// uses left applies to it. Requests are served on several threads, hence the lock.
class FaultTable {
public:
    void Add(Fault fault) { faults_.push_back(std::move(fault)); }
    bool Empty() const { return faults_.empty(); }

    // Takes one use of the fault for this request, if any. A request without a body to shape
    // (HEAD) is never given a body fault and uses none up.
    std::optional<Fault> Take(const std::string& path, bool hasBody);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

} // namespace contentserver
