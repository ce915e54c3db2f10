/*
 * Reads the system's network interfaces into one entry per name and judges from them whether a
 * network is reachable, so a failed listing, which gives an empty list, counts as not reachable.
 */
#include "platform/net/Reachability.h"

#include <algorithm>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace net {

std::vector<Reachability::Interface> Reachability::Interfaces() {
    std::vector<Interface> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        // getifaddrs gives an entry per address, so an eth0 with IPv4 and IPv6 comes more than
        // once; the flags and the address mark add up in one record.
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const Interface& i) { return i.name == entry->ifa_name; });
        if (it == found.end()) {
            found.push_back(Interface{entry->ifa_name, false, false, false, false});
            it = std::prev(found.end());
        }
        const unsigned flags = entry->ifa_flags;
        it->up = it->up || (flags & IFF_UP) != 0;
        it->running = it->running || (flags & IFF_RUNNING) != 0;
        it->loopback = it->loopback || (flags & IFF_LOOPBACK) != 0;
        // ifa_addr may be null, and packet-level entries carry another family; neither counts as
        // an address.
        if (entry->ifa_addr != nullptr &&
            (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)) {
            it->hasAddress = true;
        }
    }
    freeifaddrs(list);
    return found;
}

NetworkReachability Reachability::Classify(const std::vector<Interface>& interfaces) {
    const bool any = std::any_of(interfaces.begin(), interfaces.end(), [](const Interface& i) {
        // All four must hold for the same interface.
        return i.up && i.running && !i.loopback && i.hasAddress;
    });
    return any ? NetworkReachability::ReachableViaLocalArea : NetworkReachability::NotReachable;
}

NetworkReachability Reachability::Current() {
    return Classify(Interfaces());
}

} // namespace net
