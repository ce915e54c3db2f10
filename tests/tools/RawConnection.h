#pragma once

#include <string>

namespace toolstest {

// A TCP connection to a loopback server driven byte by byte, for what an HTTP client library
// will not send: a request that never ends, a body far larger than it claims to be. It may
// come from any loopback address, so that one test plays several clients.
class RawConnection {
public:
    RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // False once the server no longer takes bytes (closed, reset, or none taken for a second).
    bool Send(const std::string& bytes);
    // What the server sends until it closes or `seconds` pass.
    std::string Receive(double seconds);
    // True when the server closes its end (or resets) within `seconds`; what it sends before
    // is dropped.
    bool ClosedWithin(double seconds);

private:
    int fd_ = -1;
    bool closed_ = false;
};

} // namespace toolstest
