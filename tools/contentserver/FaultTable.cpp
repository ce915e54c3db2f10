/*
 * Picks a request's fault under the lock, so that finding an entry and using up one of its counted
 * uses happen as one step across threads.
 */
#include "tools/contentserver/FaultTable.h"

#include <fnmatch.h>

namespace contentserver {

std::optional<Fault> FaultTable::Take(const std::string& path, bool hasBody) {
    std::lock_guard lock(mutex_);
    for (Fault& fault : faults_) {
        if ((fault.times && *fault.times == 0) || (!hasBody && fault.TouchesBody()) ||
            fnmatch(fault.pattern.c_str(), path.c_str(), 0) != 0) {
            continue;
        }
        if (fault.times) {
            --*fault.times;
        }
        // Returns a copy, which the caller can read after the lock is released.
        return fault;
    }
    return std::nullopt;
}

} // namespace contentserver
