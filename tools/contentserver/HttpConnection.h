#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <httplib.h>
#include <openssl/ssl.h>
#include <string>

namespace contentserver {

// One client's connection as the HTTP library's stream, plain or TLS, over a non-blocking
// socket. A request is read under a deadline and a byte budget, so that a client sending slowly
// or sending too much loses its connection instead of holding a worker; a write waits a bounded
// time for the client to take it. The socket is closed with the object.
class HttpConnection : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // `tls` null: plain HTTP. Every wait ends early once `stopping` says so.
    HttpConnection(int fd, SSL_CTX* tls, std::function<bool()> stopping);
    ~HttpConnection() override;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // The client's address, as text.
    const std::string& Client() const { return client_; }
    // The TLS handshake (nothing for plain HTTP), done by `deadline`.
    bool Handshake(Clock::time_point deadline);
    // Waits up to `idle` for the first byte of another request; false when none comes.
    bool AwaitRequest(Clock::duration idle);
    // The request now read must have arrived whole by `deadline`, in at most `budget` bytes.
    void StartRequest(Clock::time_point deadline, std::size_t budget);
    // The request's body is left unread: the connection ends after the reply, and gently, so
    // that the client still reads the reply.
    void CloseAfterReply() { closeAfterReply_ = true; }
    bool ClosingAfterReply() const { return closeAfterReply_; }
    // True once a read was refused for the request's deadline or budget: the connection has
    // had its time.
    bool Cut() const { return cut_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    // Waits for `events` on the socket until `until`; false on a timeout or an error.
    bool Wait(short events, Clock::time_point until) const;
    // Reads what has arrived into the buffer, waiting up to the request's deadline.
    bool Fill();
    // Hands the TLS layer's want (read or write) to Wait; false for any other error.
    bool WaitForTls(int result, Clock::time_point until) const;

    int fd_;
    SSL* ssl_ = nullptr;
    bool wantsTls_ = false;
    bool secured_ = false;
    std::function<bool()> stopping_;
    std::string client_;
    int clientPort_ = 0;
    char buffer_[16 * 1024];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::size_t budget_ = 0;
    bool closeAfterReply_ = false;
    bool cut_ = false;
};

} // namespace contentserver
