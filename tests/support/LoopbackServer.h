#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// Loopback servers for network tests. They listen on 127.0.0.1 only, on a port the system
// picks, and every wait they make ends when the server is stopped.
namespace testsupport {

// Which certificate an HTTPS loopback server shows.
enum class ServerCertificate {
    Trusted,   // issued by the test CA for 127.0.0.1 and localhost
    Expired,   // issued by the test CA, no longer valid
    WrongHost, // issued by the test CA for another host name
    Untrusted, // issued by a CA that nobody trusts
};

// The test CA and its file, made once per process with OpenSSL at run time.
class TestCa {
public:
    static const TestCa& Get();
    // A PEM file holding the test CA certificate only.
    const std::filesystem::path& CaFile() const { return caFile_; }
    // The certificate and key (PEM) a server shows for that choice.
    const std::string& CertificatePem(ServerCertificate which) const;
    const std::string& KeyPem(ServerCertificate which) const;

private:
    TestCa();
    std::filesystem::path caFile_;
    std::map<ServerCertificate, std::pair<std::string, std::string>> issued_;
};

// What a loopback server saw of the last request that reached a recording route.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params; // query and form fields, decoded
    std::multimap<std::string, std::string> headers;
    std::string body;
    struct FilePart {
        std::string name, fileName, contentType, content;
    };
    std::vector<FilePart> parts; // multipart form parts, fields included
    std::string Header(const std::string& name) const;
};

// A cpp-httplib server over HTTP or HTTPS with routes for the usual faults:
//   /echo                 GET, HEAD, PUT, POST: records the request, answers "METHOD k=v&..."
//   /bytes?n=N            N bytes of a fixed pattern with their Content-Length
//   /status/C             status C with the body "status C"
//   /delay?ms=M           waits M ms (at most until stopped), then answers "late"
//   /stall-headers        sends nothing until released or stopped
//   /stall-body?n=N&after=K  declares N bytes, sends K, then waits until released or stopped
//   /slow?n=N&chunk=C&ms=M   N bytes in pieces of C every M ms, with their Content-Length
//   /chunked?n=N          N pattern bytes in chunked encoding, no Content-Length
//   /redirect?n=K         K redirects in a row, then "arrived"
//   /redirect-to?url=U    one redirect to U
//   any path given to Serve()
// Its listen queue is short (the library's own): a test that opens more than about five
// connections in the same instant may see one wait for the client's connect retry.
class LoopbackServer {
public:
    struct Options {
        bool https = false;
        ServerCertificate certificate = ServerCertificate::Trusted;
    };

    LoopbackServer();
    explicit LoopbackServer(Options options);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    // Adds a fixed reply; call before the first request.
    void Serve(std::string path, std::string body, std::string contentType);

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https) followed by `path`.
    std::string Url(std::string_view path) const;
    // Lets every stalled reply go on (and end).
    void ReleaseStalls();
    RecordedRequest LastRequest() const;
    int RequestCount() const { return requests_.load(); }

    // The pattern byte at `index` of /bytes, /slow, /chunked and /stall-body.
    static char PatternByte(std::size_t index) { return static_cast<char>('a' + index % 26); }

private:
    void AddRoutes();
    void Record(const httplib::Request& request);
    // Waits up to `ms`, or until released or stopped; true when stopped or released.
    bool WaitFor(int ms);

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::map<std::string, std::pair<std::string, std::string>> served_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool released_ = false;
    RecordedRequest last_;
    std::atomic<int> requests_{0};
};

// A byte-exact HTTP server for replies that no well-behaved server sends: each connection
// reads the request head, writes `reply` (cut after `resetAfter` bytes, with a TCP reset when
// `reset` is set) and closes.
class RawLoopbackServer {
public:
    struct Script {
        std::string reply;
        std::size_t resetAfter = std::string::npos;
        bool reset = false;
    };

    explicit RawLoopbackServer(Script script);
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;
    ~RawLoopbackServer();

    int Port() const { return port_; }
    std::string Url(std::string_view path) const;
    int Connections() const { return connections_.load(); }

private:
    void Serve();

    Script script_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (taken from the system, then given back).
int UnusedLoopbackPort();

} // namespace testsupport
