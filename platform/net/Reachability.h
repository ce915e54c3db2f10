#pragma once

#include <string>
#include <vector>

namespace net {

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalArea
};

// Whether the device has a network it could reach a server through: some interface other
// than loopback that is up, running and has an IPv4 or IPv6 address. A desktop cannot tell a
// carrier's data network from a local one, so every such interface counts as local area.
// In the browser a page sees no interfaces, and the answer is the browser's navigator.onLine.
class Reachability {
public:
    struct Interface {
        std::string name;
        bool up = false;
        bool running = false;
        bool loopback = false;
        bool hasAddress = false; // an IPv4 or IPv6 address
    };

    Reachability() = delete;

    static NetworkReachability Current();
    // The interfaces as the system lists them (getifaddrs), one entry per name.
    static std::vector<Interface> Interfaces();
    static NetworkReachability Classify(const std::vector<Interface>& interfaces);
};

} // namespace net
