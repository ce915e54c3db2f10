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

} // namespace

PingResult Ping::Send(std::string_view address, double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));

    const std::string text(address);
    sockaddr_storage target{};
    socklen_t targetSize = 0;
    int family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &reinterpret_cast<sockaddr_in*>(&target)->sin_addr) == 1) {
        reinterpret_cast<sockaddr_in*>(&target)->sin_family = AF_INET;
        targetSize = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, text.c_str(),
                         &reinterpret_cast<sockaddr_in6*>(&target)->sin6_addr) == 1) {
        reinterpret_cast<sockaddr_in6*>(&target)->sin6_family = AF_INET6;
        targetSize = sizeof(sockaddr_in6);
        family = AF_INET6;
    } else {
        return NotFinished("not a numeric IP address");
    }

    Socket sock;
    const int protocol = family == AF_INET ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};
    sock.fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (sock.fd < 0) {
        return NotFinished(std::string("ICMP echo socket not allowed: ") + std::strerror(errno));
    }

    // The kernel sets the identifier of a datagram echo socket and routes the replies to it;
    // the sequence number tells this request's reply from a stale one.
    constexpr std::uint16_t kSequence = 1;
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
    if (sendto(sock.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target),
               targetSize) < 0) {
        return NotFinished(std::string("echo request not sent: ") + std::strerror(errno));
    }

    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return NotFinished("no echo reply in time");
        }
        pollfd waiting{sock.fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return NotFinished(std::string("waiting for the reply failed: ") +
                               std::strerror(errno));
        }
        if (ready <= 0) {
            continue;
        }
        std::array<std::uint8_t, 1500> reply{};
        const ssize_t got = recv(sock.fd, reply.data(), reply.size(), 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return NotFinished(std::string("reply not received: ") + std::strerror(errno));
        }
        bool isReply = false;
        if (family == AF_INET && static_cast<std::size_t>(got) >= sizeof(icmphdr)) {
            icmphdr header{};
            std::memcpy(&header, reply.data(), sizeof header);
            isReply = header.type == ICMP_ECHOREPLY && ntohs(header.un.echo.sequence) == kSequence;
        } else if (family == AF_INET6 && static_cast<std::size_t>(got) >= sizeof(icmp6_hdr)) {
            icmp6_hdr header{};
            std::memcpy(&header, reply.data(), sizeof header);
            isReply = header.icmp6_type == ICMP6_ECHO_REPLY && ntohs(header.icmp6_seq) == kSequence;
        }
        if (isReply) {
            PingResult result;
            result.finished = true;
            result.timeMilliseconds = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                    .count());
            return result;
        }
    }
}

} // namespace net
