#include "platform/net/Ping.h"

namespace net {

// A page cannot send ICMP: the ping never finishes, and says why at once rather than after
// the time-out.
PingResult Ping::Send(std::string_view /*address*/, double /*timeoutSeconds*/) {
    return PingResult{false, -1, "ICMP echo is not available in the browser"};
}

} // namespace net
