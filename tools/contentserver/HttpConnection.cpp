/*
 * Moves one client's bytes between its socket, or an SSL object laid over it, and the HTTP code
 * above. System calls are tried first; when one cannot go on, the thread sleeps in Wait, which
 * watches both the time limit and the stop callback. Incoming bytes land in one buffer through
 * Fill, and read hands them out and charges them to the current request. Handshake comes first,
 * then AwaitRequest and StartRequest before each request is read: the budget starts at zero, and
 * read refuses everything until it is set.
 */
#include "tools/contentserver/HttpConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace contentserver {

namespace {

// How long a reply's write may wait for the client to take more.
constexpr auto kWriteTimeout = std::chrono::seconds(20);
// How long a closing connection keeps reading what the client still sends.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1 << 20;

// Knows IPv4 and IPv6 alone; for another family it returns false and leaves `ip` and `port` as
// they were.
bool Address(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in.sin6_addr, text, sizeof text);
        port = ntohs(in.sin6_port);
    } else {
        return false;
    }
    ip = text;
    return true;
}

} // namespace

HttpConnection::HttpConnection(int fd, SSL_CTX* tls, std::function<bool()> stopping)
    : fd_(fd), stopping_(std::move(stopping)) {
    // The time limits rest on this flag: a blocking recv, send or SSL call would sleep past them.
    // The descriptor's other flags are kept.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    sockaddr_storage remote{};
    socklen_t size = sizeof remote;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&remote), &size) == 0) {
        Address(remote, client_, clientPort_);
    }
    // Remembered apart from ssl_, so that after a failed SSL_new Handshake refuses the client
    // instead of going on in plain text.
    wantsTls_ = tls != nullptr;
    if (wantsTls_) {
        ssl_ = SSL_new(tls);
        if (ssl_ != nullptr) {
            SSL_set_fd(ssl_, fd_);
            // With partial writes SSL_write may return after a part of a large buffer, as send
            // does; with a moving buffer a retry may pass the same bytes from another address.
            SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        }
    }
}

HttpConnection::~HttpConnection() {
    if (ssl_ != nullptr) {
        // The closing alert needs a finished handshake, and has to go out before the sending side
        // is shut below.
        if (secured_) {
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
    }
    if (closeAfterReply_) {
        // Closing with the client's bytes unread would reset the connection and could lose the
        // reply on its way; so the sending side is closed first and the rest read and dropped,
        // for a while.
        shutdown(fd_, SHUT_WR);
        const auto until = Clock::now() + kLinger;
        std::size_t dropped = 0;
        char sink[4096];
        // The bytes are read raw, as the SSL object is gone by now. Wait also ends this loop early
        // when the server is stopping.
        while (dropped < kLingerBytes && Wait(POLLIN, until)) {
            const ssize_t got = recv(fd_, sink, sizeof sink, 0);
            if (got <= 0) {
                break;
            }
            dropped += static_cast<std::size_t>(got);
        }
    }
    close(fd_);
}

bool HttpConnection::Wait(short events, Clock::time_point until) const {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() < 0 || stopping_()) {
            return false;
        }
        pollfd p{fd_, events, 0};
        // Sleeping at most 50 ms at a time lets stopping_ be asked again soon. The added 1 makes
        // up for rounding down: with 0.4 ms left the count is 0, and poll with 0 would spin
        // instead of sleeping.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 50)));
        // A hang-up or socket error counts as ready too; the caller's next read or write then
        // meets it.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// `result` must come from the SSL call just made on this thread. The direction is the TLS layer's
// choice: a read may have to wait for room to write, and a write for bytes to read.
bool HttpConnection::WaitForTls(int result, Clock::time_point until) const {
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return Wait(POLLIN, until);
    case SSL_ERROR_WANT_WRITE:
        return Wait(POLLOUT, until);
    default:
        return false;
    }
}

bool HttpConnection::Handshake(Clock::time_point deadline) {
    deadline_ = deadline;
    if (ssl_ == nullptr) {
        return !wantsTls_;
    }
    for (;;) {
        const int result = SSL_accept(ssl_);
        if (result == 1) {
            secured_ = true;
            return true;
        }
        if (!WaitForTls(result, deadline)) {
            return false;
        }
    }
}

bool HttpConnection::AwaitRequest(Clock::duration idle) {
    // Bytes of the next request may already lie in the buffer or, decrypted, in the SSL object,
    // where poll cannot see them; waiting on the socket alone could time out with a request at
    // hand.
    return begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0) ||
           Wait(POLLIN, Clock::now() + idle);
}

void HttpConnection::StartRequest(Clock::time_point deadline, std::size_t budget) {
    deadline_ = deadline;
    budget_ = budget;
}

// Overwrites the buffer from its start, so it may be called only when begin_ has reached end_. An
// orderly end, an error, a timeout and a stop all give false; read tells the timeout apart by the
// clock.
bool HttpConnection::Fill() {
    for (;;) {
        ssize_t got = 0;
        if (ssl_ != nullptr) {
            got = SSL_read(ssl_, buffer_, sizeof buffer_);
            if (got <= 0) {
                const int error = SSL_get_error(ssl_, static_cast<int>(got));
                if (error == SSL_ERROR_ZERO_RETURN) {
                    return false;
                }
                if (!WaitForTls(static_cast<int>(got), deadline_)) {
                    return false;
                }
                continue;
            }
        } else {
            got = recv(fd_, buffer_, sizeof buffer_, 0);
            if (got == 0) {
                return false;
            }
            if (got < 0) {
                if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                    !Wait(POLLIN, deadline_)) {
                    return false;
                }
                continue;
            }
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }
}

bool HttpConnection::is_readable() const {
    return begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0) || Wait(POLLIN, deadline_);
}

bool HttpConnection::is_writable() const {
    return Wait(POLLOUT, Clock::now() + kWriteTimeout);
}

ssize_t HttpConnection::read(char* ptr, size_t size) {
    if (budget_ == 0) {
        cut_ = true;
        return -1;
    }
    if (begin_ == end_) {
        // Checked before Fill, because a client that always has a few bytes ready would never make
        // Fill wait and so never meet the deadline.
        if (Clock::now() >= deadline_) {
            cut_ = true;
            return -1;
        }
        if (!Fill()) {
            // The end of the connection, or a request that took too long.
            cut_ = Clock::now() >= deadline_;
            return cut_ ? -1 : 0;
        }
    }
    // With 300 bytes buffered, 100 left in the budget and room for 8192, 100 are copied and the
    // next call returns -1.
    const std::size_t n = std::min({size, end_ - begin_, budget_});
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
}

// Returns as soon as some bytes are taken, perhaps fewer than `size`, so the caller must send the
// rest; each call gets the full time limit anew.
ssize_t HttpConnection::write(const char* ptr, size_t size) {
    const auto until = Clock::now() + kWriteTimeout;
    for (;;) {
        if (ssl_ != nullptr) {
            const int sent =
                SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (sent > 0) {
                return sent;
            }
            if (!WaitForTls(sent, until)) {
                return -1;
            }
            continue;
        }
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE;
        // this way it is an ordinary error.
        const ssize_t sent = send(fd_, ptr, size, MSG_NOSIGNAL);
        if (sent >= 0) {
            return sent;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !Wait(POLLOUT, until)) {
            return -1;
        }
    }
}

void HttpConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = client_;
    port = clientPort_;
}

void HttpConnection::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        !Address(local, ip, port)) {
        ip.clear();
        port = 0;
    }
}

} // namespace contentserver
