/*
 * Sends one ICMP echo request to a numeric address and waits for the reply until a deadline fixed
 * at the start. Ping::Send parses the address, opens a datagram ICMP socket for its family, sends
 * the packet and leaves the waiting to AwaitReply, which drops packets that IsEchoReply does not
 * accept. A step that fails returns at once through NotFinished with the reason as text, and
 * Socket closes the descriptor on those paths too.
 */
#include "platform/net/Ping.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Closes the socket on every way out.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

PingResult NotFinished(std::string error) {
    PingResult result;
    result.error = std::move(error);
    return result;
}

// The kernel sets the identifier of a datagram echo socket and routes the replies to it;
// the sequence number tells this request's reply from a stale one.
constexpr std::uint16_t kSequence = 1;

// A numeric IPv4 or IPv6 address as a socket address; false when it is neither.
bool ParseAddress(const std::string& text, sockaddr_storage& target, socklen_t& targetSize,
                  int& family) {
    family = AF_INET;
    // IPv4 is tried first, then IPv6; only the address and the family are set, and the rest of the
    // target keeps the zeros the caller gave it.
    if (inet_pton(AF_INET, text.c_str(), &reinterpret_cast<sockaddr_in*>(&target)->sin_addr) == 1) {
        reinterpret_cast<sockaddr_in*>(&target)->sin_family = AF_INET;
        targetSize = sizeof(sockaddr_in);
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &reinterpret_cast<sockaddr_in6*>(&target)->sin6_addr) ==
        1) {
        reinterpret_cast<sockaddr_in6*>(&target)->sin6_family = AF_INET6;
        targetSize = sizeof(sockaddr_in6);
        family = AF_INET6;
        return true;
    }
    return false;
}

// Eight bytes of header and eight zero bytes of data. The checksum stays 0, because the kernel
// fills it in for this kind of socket.
std::array<std::uint8_t, 16> EchoRequest(int family) {
    std::array<std::uint8_t, 16> packet{};
    if (family == AF_INET) {
        icmphdr header{};
        header.type = ICMP_ECHO;
        header.un.echo.sequence = htons(kSequence);
        std::memcpy(packet.data(), &header, sizeof header);
    } else {
        icmp6_hdr header{};
        header.icmp6_type = ICMP6_ECHO_REQUEST;
        header.icmp6_seq = htons(kSequence);
        std::memcpy(packet.data(), &header, sizeof header);
    }
    return packet;
}

// Whether the `size` bytes received are the echo reply to this request.
bool IsEchoReply(int family, const std::uint8_t* data, std::size_t size) {
    if (family == AF_INET && size >= sizeof(icmphdr)) {
        icmphdr header{};
        // Copied out, since the byte buffer need not be aligned for the header type.
        std::memcpy(&header, data, sizeof header);
        return header.type == ICMP_ECHOREPLY && ntohs(header.un.echo.sequence) == kSequence;
    }
    if (family == AF_INET6 && size >= sizeof(icmp6_hdr)) {
        icmp6_hdr header{};
        std::memcpy(&header, data, sizeof header);
        return header.icmp6_type == ICMP6_ECHO_REPLY && ntohs(header.icmp6_seq) == kSequence;
    }
    return false;
}

using Clock = std::chrono::steady_clock;

// Waits until `deadline` for the reply on `fd`; an empty text when it came.
std::string AwaitReply(int fd, int family, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left is cut to whole milliseconds, so 0.9 ms counts as 0 and ends the wait. A
        // negative value must not reach poll, which would take it as no limit.
        if (left <= 0) {
            return "no echo reply in time";
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return std::string("waiting for the reply failed: ") + std::strerror(errno);
        }
        // Either poll's own time-out or an interrupting signal; both go back to the deadline check
        // instead of ending the wait.
        if (ready <= 0) {
            continue;
        }
        std::array<std::uint8_t, 1500> reply{};
        const ssize_t got = recv(fd, reply.data(), reply.size(), 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::string("reply not received: ") + std::strerror(errno);
        }
        // Any other packet is dropped and the loop goes on with the time that is left, so stale
        // replies cannot extend the wait.
        if (IsEchoReply(family, reply.data(), static_cast<std::size_t>(got))) {
            return {};
        }
    }
}

} // namespace

PingResult Ping::Send(std::string_view address, double timeoutSeconds) {
    const auto start = Clock::now();
    // A negative time-out counts as 0: the request still goes out, but AwaitReply gives up before
    // its first poll.
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));

    sockaddr_storage target{};
    socklen_t targetSize = 0;
    int family = AF_INET;
    if (!ParseAddress(std::string(address), target, targetSize, family)) {
        return NotFinished("not a numeric IP address");
    }
    Socket sock;
    const int protocol = family == AF_INET ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};
    sock.fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (sock.fd < 0) {
        return NotFinished(std::string("ICMP echo socket not allowed: ") + std::strerror(errno));
    }
    const std::array<std::uint8_t, 16> packet = EchoRequest(family);
    if (sendto(sock.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target),
               targetSize) < 0) {
        return NotFinished(std::string("echo request not sent: ") + std::strerror(errno));
    }
    if (std::string error = AwaitReply(sock.fd, family, deadline); !error.empty()) {
        return NotFinished(std::move(error));
    }
    PingResult result;
    result.finished = true;
    // Counted from the start of the call, so parsing and opening the socket are included; 12.9 ms
    // is reported as 12.
    result.timeMilliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return result;
}

} // namespace net
