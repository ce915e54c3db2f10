/*
 * Finds the manager for a role, calling its factory when none is alive; a factory that gave null
 * is tried again on the next call.
 */
#include "core/ManagerRegistry.h"

void* ManagerRegistry::Find(std::string_view role) {
    auto it = slots_.find(role);
    if (it == slots_.end()) {
        return nullptr;
    }
    Slot& slot = it->second;
    if (!slot.alive) {
        const Slot::Made made = slot.make();
        slot.alive = base::Ref<const base::Trackable>(made.first);
        slot.role = made.second;
    }
    return slot.alive ? slot.role : nullptr;
}
