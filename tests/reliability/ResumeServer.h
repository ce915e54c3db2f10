#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace reliability {

// A plain HTTP server of one file under an ETag at a set rate, written out by hand so that what
// it does with Range and If-Range is the test's choice: with ranges, a "Range: bytes=N-" whose
// If-Range (if any, and if heeded) equals the file's ETag gets a 206 from N on, anything else
// the whole file. The file can change after a given number of requests, as a file replaced on
// the server does.
class ResumeServer {
public:
    struct Options {
        bool ranges = true;
        bool ifRange = true;  // heeds If-Range; false: ranges whatever the validator says
        std::size_t rate = 0; // body bytes a second; 0: as fast as the link goes
        // The first reply claims more bytes than the file has and closes after the file: the
        // client keeps every byte of it, yet the reply ended short.
        bool overstateFirst = false;
    };
    // One request as seen, and what it got.
    struct Seen {
        std::string range, ifRange;
        int status = 0;
        std::size_t from = 0;
    };

    ResumeServer(Options options, std::string body, std::string etag)
        : options_(options), body_(std::move(body)), etag_(std::move(etag)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_, 16) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~ResumeServer() {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& t : connections_) {
            t.join();
        }
        ::close(listener_);
    }
    ResumeServer(const ResumeServer&) = delete;
    ResumeServer& operator=(const ResumeServer&) = delete;

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // From request number `after` (counted from 0) on, the file is `body` under `etag`, sent as
    // fast as the link goes.
    void ChangeAfter(int after, std::string body, std::string etag) {
        std::scoped_lock lock(mutex_);
        changeAfter_ = after;
        nextBody_ = std::move(body);
        nextEtag_ = std::move(etag);
    }
    std::vector<Seen> Requests() const {
        std::scoped_lock lock(mutex_);
        return seen_;
    }

private:
    void Accept() {
        while (!stopping_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                connections_.emplace_back([this, client] {
                    Serve(client);
                    ::close(client);
                });
            }
        }
    }
    static std::string HeaderValue(const std::string& head, const std::string& name) {
        std::size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string::npos) {
            at += 2;
            if (head.compare(at, name.size() + 1, name + ":") == 0) {
                std::size_t start = at + name.size() + 1;
                while (start < head.size() && head[start] == ' ') {
                    ++start;
                }
                return head.substr(start, head.find("\r\n", start) - start);
            }
        }
        return {};
    }
    bool Write(int client, const char* data, std::size_t size) const {
        while (size > 0 && !stopping_) {
            const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return !stopping_;
    }
    void Serve(int client) {
        // A client that stops reading must not hold the server up when it stops.
        const timeval limit{0, 200 * 1000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd wait{client, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        Seen seen;
        seen.range = HeaderValue(head, "Range");
        seen.ifRange = HeaderValue(head, "If-Range");
        std::string body, etag;
        bool changed = false;
        {
            std::scoped_lock lock(mutex_);
            changed = changeAfter_ >= 0 && static_cast<int>(seen_.size()) >= changeAfter_;
            body = changed ? nextBody_ : body_;
            etag = changed ? nextEtag_ : etag_;
        }
        const std::string validator = "\"" + etag + "\"";
        if (options_.ranges && seen.range.starts_with("bytes=") && seen.range.ends_with("-") &&
            (seen.ifRange.empty() || !options_.ifRange || seen.ifRange == validator)) {
            const std::size_t from = std::stoul(seen.range.substr(6));
            if (from < body.size()) {
                seen.from = from;
            }
        }
        if (options_.ranges && seen.range.starts_with("bytes=") && seen.range.ends_with("-") &&
            seen.ifRange == validator && std::stoul(seen.range.substr(6)) >= body.size()) {
            // Nothing of this version lies from there on, as real servers answer.
            seen.status = 416;
            const std::string refusal = "HTTP/1.1 416 Range Not Satisfiable\r\nConnection: "
                                        "close\r\nContent-Length: 0\r\nContent-Range: bytes */" +
                                        std::to_string(body.size()) + "\r\nETag: " + validator +
                                        "\r\n\r\n";
            {
                std::scoped_lock lock(mutex_);
                seen_.push_back(seen);
            }
            Write(client, refusal.data(), refusal.size());
            return;
        }
        bool overstate = false;
        {
            std::scoped_lock lock(mutex_);
            overstate = options_.overstateFirst && seen_.empty();
        }
        seen.status = seen.from > 0 ? 206 : 200;
        std::string reply =
            "HTTP/1.1 " + std::string(seen.from > 0 ? "206 Partial Content" : "200 OK") +
            "\r\nContent-Type: video/mp4\r\nConnection: close\r\nContent-Length: " +
            std::to_string(body.size() - seen.from + (overstate ? 1000 : 0)) + "\r\n";
        if (options_.ranges) {
            reply += "Accept-Ranges: bytes\r\n";
        }
        reply += "ETag: " + validator + "\r\n";
        if (seen.from > 0) {
            reply += "Content-Range: bytes " + std::to_string(seen.from) + "-" +
                     std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
        }
        reply += "\r\n";
        {
            std::scoped_lock lock(mutex_);
            seen_.push_back(seen);
        }
        if (!Write(client, reply.data(), reply.size())) {
            return;
        }
        const std::size_t rate = changed ? 0 : options_.rate;
        const std::size_t chunk = rate == 0 ? 64 * 1024 : std::max<std::size_t>(1, rate / 20);
        const auto start = std::chrono::steady_clock::now();
        std::size_t sent = 0;
        for (std::size_t at = seen.from; at < body.size();) {
            if (rate > 0) {
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(static_cast<double>(sent) /
                                                              static_cast<double>(rate))));
            }
            const std::size_t n = std::min(chunk, body.size() - at);
            if (!Write(client, body.data() + at, n)) {
                return;
            }
            at += n;
            sent += n;
        }
    }

    Options options_;
    std::string body_, etag_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_; // touched by the acceptor thread only, then joined

    mutable std::mutex mutex_; // guards the members below
    int changeAfter_ = -1;
    std::string nextBody_, nextEtag_;
    std::vector<Seen> seen_;
};

} // namespace reliability
