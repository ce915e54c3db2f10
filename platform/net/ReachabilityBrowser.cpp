#include "platform/net/Reachability.h"

#include <algorithm>
#include <emscripten/emscripten.h>

namespace net {

namespace {

// Whether the browser thinks it is on a network at all. No worker may ask: the answer is the
// page's.
EM_JS(int, browser_online, (),
      { return (typeof navigator == = "undefined" || navigator.onLine) ? 1 : 0; });

} // namespace

// A page sees no network interfaces.
std::vector<Reachability::Interface> Reachability::Interfaces() {
    return {};
}

NetworkReachability Reachability::Classify(const std::vector<Interface>& interfaces) {
    const bool any = std::any_of(interfaces.begin(), interfaces.end(), [](const Interface& i) {
        return i.up && i.running && !i.loopback && i.hasAddress;
    });
    return any ? NetworkReachability::ReachableViaLocalArea : NetworkReachability::NotReachable;
}

// The browser cannot tell a carrier's data network from a local one either.
NetworkReachability Reachability::Current() {
    return browser_online() != 0 ? NetworkReachability::ReachableViaLocalArea
                                 : NetworkReachability::NotReachable;
}

} // namespace net
