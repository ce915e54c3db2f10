/*
 * Counts open connections per client under one mutex; BoundedServer pairs each successful Take
 * with one Give.
 */
#include "tools/contentserver/ClientSlots.h"

namespace contentserver {

bool ClientSlots::Take(const std::string& client) {
    std::lock_guard lock(mutex_);
    std::size_t& open = open_[client];
    if (open >= perClient_) {
        return false;
    }
    ++open;
    return true;
}

void ClientSlots::Give(const std::string& client) {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(client);
    // Erasing at zero keeps departed clients from piling up.
    if (it != open_.end() && --it->second == 0) {
        open_.erase(it);
    }
}

} // namespace contentserver
