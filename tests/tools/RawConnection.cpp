/*
 * Drives a plain TCP socket with poll, so that a test decides exactly which bytes go out and how
 * long it waits. A descriptor of -1 means the connection was never made, and then sending and
 * receiving end at once. Receive is the one that notices the peer closing, and that state lasts:
 * later calls to Send or Receive stop without touching the socket.
 */
#include "tests/tools/RawConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace toolstest {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int MillisecondsUntil(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

RawConnection::RawConnection(int port, const std::string& from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding first fixes the source address the server sees; port 0 lets the system choose the
    // local port. fd_ is set only when both steps succeed.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        fd_ = fd;
    } else if (fd >= 0) {
        ::close(fd);
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawConnection::Send(const std::string& bytes) {
    std::size_t at = 0;
    while (fd_ >= 0 && !closed_ && at < bytes.size()) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) {
            return false;
        }
        // MSG_DONTWAIT matters because poll promises room for some bytes, not for the whole rest,
        // and a blocking send could hang. MSG_NOSIGNAL turns a closed peer into an error instead
        // of a SIGPIPE that would end the test.
        const ssize_t sent =
            ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        at += sent > 0 ? static_cast<std::size_t>(sent) : 0;
    }
    return fd_ >= 0 && !closed_;
}

std::string RawConnection::Receive(double seconds) {
    std::string received;
    const auto until = After(seconds);
    char buffer[65536];
    while (fd_ >= 0 && !closed_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, MillisecondsUntil(until)) <= 0) {
            break;
        }
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            // Zero bytes is an orderly close and an error such as a reset counts as closed too;
            // only an interrupted call is tried again.
            closed_ = got == 0 || errno != EINTR;
            continue;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

bool RawConnection::ClosedWithin(double seconds) {
    Receive(seconds);
    // A connection that was never made also counts as closed, so check Connected() first where the
    // difference matters.
    return closed_ || fd_ < 0;
}

} // namespace toolstest
