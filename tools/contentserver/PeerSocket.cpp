/*
 * Searches the process's descriptors once, on construction, for a connected socket with the given
 * pair of ports, then resets or probes it. The descriptor is only borrowed: it is never closed
 * here, and is meaningful only while its owner keeps it open.
 */
#include "tools/contentserver/PeerSocket.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>

namespace contentserver {

namespace {

// -1 for other families matches no real port, so Unix sockets drop out of the search.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

} // namespace

PeerSocket::PeerSocket(int localPort, int remotePort) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{}, remote{};
        socklen_t localSize = sizeof local, remoteSize = sizeof remote;
        // Both calls fail on files and pipes, and getpeername fails on a listening socket, so only
        // connected sockets get as far as the ports.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) == 0 &&
            PortOf(local) == localPort && PortOf(remote) == remotePort) {
            fd_ = fd;
            return;
        }
    }
}

void PeerSocket::Reset() const {
    if (fd_ >= 0) {
        // Connecting a TCP socket to AF_UNSPEC aborts the connection with a reset at once and
        // leaves the descriptor to its owner, which closes it as usual.
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        connect(fd_, &none, sizeof none);
    }
}

bool PeerSocket::ClosedByPeer() const {
    if (fd_ < 0) {
        return true;
    }
    char byte = 0;
    // Peeking leaves the byte for the connection's real reader, and MSG_DONTWAIT returns at once
    // even on a blocking socket. Unread data gives 1, which counts as still open.
    const ssize_t got = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace contentserver
