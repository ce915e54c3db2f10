#pragma once

#include <string>
#include <string_view>

namespace net {

struct PingResult {
    bool finished = false;     // an echo reply arrived in time
    int timeMilliseconds = -1; // the round trip, -1 when not finished
    std::string error;         // why it did not finish
};

// An ICMP echo through the unprivileged datagram socket, where the system allows it to this
// process (Linux: net.ipv4.ping_group_range); otherwise, or without a reply in time, the ping
// is reported as not finished. Only numeric IPv4 and IPv6 addresses are taken, since a name
// lookup could block past the time-out.
// A page in the browser cannot send one: there the ping is not finished, at once.
class Ping {
public:
    Ping() = delete;

    // Blocks the calling thread for at most `timeoutSeconds`.
    static PingResult Send(std::string_view address, double timeoutSeconds);
};

} // namespace net
