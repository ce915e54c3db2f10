/*
 * Runs two kinds of loopback server for network tests: a cpp-httplib one with fault routes over
 * HTTP or HTTPS, and a socket-level one that plays back scripted bytes. The HTTPS side draws its
 * certificates from a process-wide test CA, built on first use and kept as PEM text that each
 * server parses again. Each server binds in its constructor, so the port is known before its
 * thread starts, and joins that thread in its destructor. In the first server, handlers share the
 * recorded request, the fixed replies and the stop and release flags with the test thread under
 * one mutex; a condition variable cuts their waits short.
 */
#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// --- certificates

struct KeyDeleter {
    // unique_ptr skips the deleter for null, so a failed OpenSSL call can be wrapped first and
    // checked afterwards.
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Turns a failed OpenSSL step into an exception; whatever Key and Cert handles are already held
// get released as the stack unwinds.
void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// Builds one extension from OpenSSL's configuration-file syntax, such as "critical,CA:TRUE". The
// certificate's public key must be set by now, because the value "hash" is computed from it.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL which certificates to read: "hash" uses the subject's key, and
    // "keyid" copies the key identifier of the issuer.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // -1 appends at the end. The certificate stores its own copy, so the extension made here still
    // has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Gives each certificate its own serial number. It needs no lock: certificates are made only in
// the TestCa constructor, which runs inside a guarded static initialisation.
long nextSerial = 1;

// A certificate for `subjectKey`, signed by `issuerKey` (itself when issuer is null). Validity
// runs from `fromDays` to `toDays` relative to now.
Cert MakeCertificate(const std::string& commonName, EVP_PKEY* subjectKey, X509* issuer,
                     EVP_PKEY* issuerKey, bool isCa, const char* altNames, long fromDays,
                     long toDays) {
    Cert cert(X509_new());
    Check(cert != nullptr, "allocation");
    // The field counts from zero, so 2 means X.509 version 3, the version that permits extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), nextSerial++);
    // The offset is in seconds from now: -1 day becomes -86400, so such a certificate is valid at
    // once. With -30 and -1 days the period ended yesterday.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Museum AR tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // A self-signed certificate copies its issuer name from its own subject, so the subject
    // entries above must be complete before this point.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Added to CA certificates as well, since a leaf's authority key identifier is taken from this
    // extension of its issuer.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers all fields and extensions; a later change
    // would invalidate it. X509_sign returns the signature's length, or 0 on failure.
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied into the string before
    // the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string ToPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // The null cipher writes the key unencrypted, which lets KeyFromPem read it without a
    // passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

// Reads the string in place without copying it, so `pem` must outlive the BIO. Text that does not
// parse gives a null Cert.
Cert CertFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return cert;
}

Key KeyFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Key key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

// Falls back when the parameter is absent, is not a number or does not fit an int. Trailing text
// is ignored ("12ab" gives 12) and negative values pass through, so callers clamp where they need
// a size.
int ParamInt(const httplib::Request& request, const char* name, int fallback) {
    if (!request.has_param(name)) {
        return fallback;
    }
    try {
        return std::stoi(request.get_param_value(name));
    } catch (const std::exception&) {
        return fallback;
    }
}

// Works from the absolute offset, so a body sent in pieces equals the same body sent whole: offset
// 24 with count 4 gives "yzab".
std::string Pattern(std::size_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = LoopbackServer::PatternByte(offset + i);
    }
    return bytes;
}

// Port 0 asks the system to pick a free port at bind; BoundPort then finds out which one.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int BoundPort(int fd) {
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    return ntohs(bound.sin_port);
}

} // namespace

// --- TestCa

TestCa::TestCa() {
    // Makes two self-signed roots. Only the first is written to the CA file, so a client that
    // trusts just that file rejects leaves signed by the second.
    Key caKey = MakeKey();
    Cert ca = MakeCertificate("Museum AR Test CA", caKey.get(), nullptr, caKey.get(), true, nullptr,
                              -1, 30);
    Key otherKey = MakeKey();
    Cert other = MakeCertificate("Untrusted Test CA", otherKey.get(), nullptr, otherKey.get(), true,
                                 nullptr, -1, 30);
    struct Leaf {
        ServerCertificate which;
        // Borrowed pointers: `ca`, `other` and their keys stay alive in this constructor for
        // longer than the table.
        X509* issuer;
        EVP_PKEY* issuerKey;
        const char* altNames;
        long fromDays, toDays;
    };
    // Each faulty leaf departs from the Trusted row in a single respect (dates, host names or
    // issuer), so a failed handshake points to that one cause.
    const Leaf leaves[] = {
        {ServerCertificate::Trusted, ca.get(), caKey.get(), "IP:127.0.0.1,DNS:localhost", -1, 30},
        {ServerCertificate::Expired, ca.get(), caKey.get(), "IP:127.0.0.1,DNS:localhost", -30, -1},
        {ServerCertificate::WrongHost, ca.get(), caKey.get(), "DNS:wrong-host.example", -1, 30},
        {ServerCertificate::Untrusted, other.get(), otherKey.get(), "IP:127.0.0.1,DNS:localhost",
         -1, 30},
    };
    for (const Leaf& leaf : leaves) {
        Key key = MakeKey();
        Cert cert = MakeCertificate("loopback", key.get(), leaf.issuer, leaf.issuerKey, false,
                                    leaf.altNames, leaf.fromDays, leaf.toDays);
        // Only PEM text is kept; the OpenSSL objects are freed at the end of each turn.
        issued_[leaf.which] = {ToPem(cert.get()), ToPem(key.get())};
    }
    const std::string caPem = ToPem(ca.get());
    // mkdtemp overwrites the X characters in place, so this must be a writable array, and `dir`
    // points into it. The unique name keeps test processes running side by side apart.
    char dirTemplate[] = "/tmp/museum-test-ca-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    Check(dir != nullptr, "temporary folder");
    caFile_ = std::filesystem::path(dir) / "test-ca.pem";
    std::ofstream(caFile_, std::ios::binary) << caPem;
}

const TestCa& TestCa::Get() {
    // Initialisation of a local static is thread-safe and happens once. If the constructor throws,
    // the next call tries again.
    static const TestCa ca;
    return ca;
}

// The constructor fills an entry for each enumerator, so at() finds it; the reference stays valid
// because the map never changes afterwards.
const std::string& TestCa::CertificatePem(ServerCertificate which) const {
    return issued_.at(which).first;
}

const std::string& TestCa::KeyPem(ServerCertificate which) const {
    return issued_.at(which).second;
}

// --- RecordedRequest

std::string RecordedRequest::Header(const std::string& name) const {
    // Compares names without regard to case and returns the first match. A missing header and one
    // with an empty value both give an empty string.
    for (const auto& [key, value] : headers) {
        // The sizes must match first, because std::equal takes its length from `key` alone and
        // would read past a shorter `name`.
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                // tolower is undefined for negative values, which a plain char above 127 can be;
                // hence the casts.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

// --- LoopbackServer

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(Options options) : options_(options) {
    if (options_.https) {
        const TestCa& ca = TestCa::Get();
        Cert cert = CertFromPem(ca.CertificatePem(options_.certificate));
        Key key = KeyFromPem(ca.KeyPem(options_.certificate));
        // The server's context takes its own references to both.
        server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    // Routes go in before the server thread starts, so the handler tables are not changed while
    // requests are being matched.
    AddRoutes();
    // Binding here rather than in the thread makes port_ final before any caller can ask for a
    // URL.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("loopback server could not bind 127.0.0.1");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stopping works only once the loop runs, so a server stopped at once must wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

LoopbackServer::~LoopbackServer() {
    {
        // Setting the flag under the mutex keeps a handler from testing it, missing the
        // notification and then sleeping on. Without the wake-up, join could wait out a stall of
        // 60 seconds.
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    // The thread and its handlers use this object's members, so it must finish before they are
    // destroyed.
    thread_.join();
}

// A second call for the same path replaces the first reply. Paths that a built-in GET route
// matches never get as far as this table.
void LoopbackServer::Serve(std::string path, std::string body, std::string contentType) {
    std::scoped_lock lock(mutex_);
    served_[std::move(path)] = {std::move(body), std::move(contentType)};
}

// `path` is appended as it stands, so it must begin with a slash and already be percent-encoded
// where needed.
std::string LoopbackServer::Url(std::string_view path) const {
    return std::string(options_.https ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::ReleaseStalls() {
    {
        std::scoped_lock lock(mutex_);
        // The flag is never cleared: from then on /delay and the stall routes stop waiting at
        // once, and /slow ends its body after the first piece.
        released_ = true;
    }
    wake_.notify_all();
}

RecordedRequest LoopbackServer::LastRequest() const {
    std::scoped_lock lock(mutex_);
    return last_;
}

// The predicate covers spurious wake-ups and a flag set before the wait began. The mutex is free
// during the wait, so other handlers can go on; false means the time ran out.
bool LoopbackServer::WaitFor(int ms) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return stopping_ || released_; });
}

// Copies everything into a local first and takes the lock only for the final move, so LastRequest
// sees either the old record or the complete new one.
void LoopbackServer::Record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.params.insert(request.params.begin(), request.params.end());
    recorded.headers.insert(request.headers.begin(), request.headers.end());
    recorded.body = request.body;
    for (const auto& [name, file] : request.files) {
        recorded.parts.push_back({file.name, file.filename, file.content_type, file.content});
    }
    std::scoped_lock lock(mutex_);
    last_ = std::move(recorded);
}

void LoopbackServer::AddRoutes() {
    httplib::Server& s = *server_;
    // Runs before route matching, so requests that end in a 404 and each hop of a redirect are
    // counted too. Unhandled passes the request on to the routes.
    s.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        ++requests_;
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        // Parameters appear decoded and in key order: GET /echo?b=2&a=1 answers "GET a=1&b=2".
        // Without parameters the text is the method and a trailing space.
        std::string text = request.method + " ";
        bool first = true;
        for (const auto& [key, value] : request.params) {
            text += (first ? "" : "&") + key + "=" + value;
            first = false;
        }
        response.set_content(text, "text/plain");
    };
    s.Get("/echo", echo);
    s.Put("/echo", echo);
    s.Post("/echo", echo);

    s.Get("/bytes", [](const httplib::Request& request, httplib::Response& response) {
        // Clamped before the cast, since a negative int would turn into an enormous size_t.
        const int n = std::max(0, ParamInt(request, "n", 0));
        response.set_content(Pattern(0, static_cast<std::size_t>(n)), "application/octet-stream");
    });

    s.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const int code = std::stoi(request.matches[1]);
        response.status = code;
        response.set_content("status " + std::to_string(code), "text/plain");
    });

    s.Get("/delay", [this](const httplib::Request& request, httplib::Response& response) {
        // The result is ignored on purpose of the route: the answer is the same whether the time
        // ran out or a release came first.
        WaitFor(ParamInt(request, "ms", 0));
        response.set_content("late", "text/plain");
    });

    s.Get("/stall-headers", [this](const httplib::Request&, httplib::Response& response) {
        // The response is filled in only after the wait, so the client gets no status line or
        // headers until then.
        WaitFor(60'000);
        response.set_content("released", "text/plain");
    });

    s.Get("/stall-body", [this](const httplib::Request& request, httplib::Response& response) {
        const auto n = static_cast<std::size_t>(std::max(0, ParamInt(request, "n", 1000)));
        const auto after = static_cast<std::size_t>(std::max(0, ParamInt(request, "after", 0)));
        response.set_content_provider(
            n, "application/octet-stream",
            [this, after](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The library calls this repeatedly with the current offset and the bytes still
                // due. With n=1000 and after=300, the first call sends 300 bytes and the second,
                // at offset 300, waits. If `after` is at least n, the whole body goes out without
                // a stall.
                if (offset < after) {
                    const std::size_t count = std::min(length, after - offset);
                    const std::string bytes = Pattern(offset, count);
                    sink.write(bytes.data(), bytes.size());
                    return true;
                }
                WaitFor(60'000);
                return false; // the rest never comes: the connection closes
            });
    });

    s.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
        const auto n = static_cast<std::size_t>(std::max(0, ParamInt(request, "n", 1000)));
        // At least 1, because a piece of zero bytes would never move the offset forward.
        const auto chunk = static_cast<std::size_t>(std::max(1, ParamInt(request, "chunk", 100)));
        const int ms = std::max(0, ParamInt(request, "ms", 10));
        response.set_content_provider(
            n, "application/octet-stream",
            [this, chunk, ms](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The first piece goes out without delay: n=250 with chunk=100 gives pieces of
                // 100, 100 and 50 bytes with two waits between them. A stop or release breaks the
                // body off, short of its declared length.
                if (offset > 0 && WaitFor(ms)) {
                    return false;
                }
                const std::string bytes = Pattern(offset, std::min(length, chunk));
                sink.write(bytes.data(), bytes.size());
                return true;
            });
    });

    s.Get("/chunked", [](const httplib::Request& request, httplib::Response& response) {
        const auto n = static_cast<std::size_t>(std::max(0, ParamInt(request, "n", 100)));
        response.set_chunked_content_provider("application/octet-stream",
                                              [n](std::size_t, httplib::DataSink& sink) {
                                                  const std::string bytes = Pattern(0, n);
                                                  sink.write(bytes.data(), bytes.size());
                                                  // Marks the end of the body; without it the library
                                                  // would call the provider again for more chunks.
                                                  sink.done();
                                                  return true;
                                              });
    });

    s.Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
        const int n = ParamInt(request, "n", 0);
        if (n <= 0) {
            response.set_content("arrived", "text/plain");
            return;
        }
        // Counts down through the URL itself, so no state is kept: n=2 leads to n=1, then n=0,
        // which is three requests for two redirects.
        response.set_redirect("/redirect?n=" + std::to_string(n - 1));
    });

    s.Get("/redirect-to", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(request.get_param_value("url"));
    });

    // Must be registered last: cpp-httplib takes the first pattern that matches, and this one
    // matches every path.
    s.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::scoped_lock lock(mutex_);
        auto it = served_.find(request.path);
        if (it == served_.end()) {
            response.status = 404;
            response.set_content("no such path", "text/plain");
            return;
        }
        response.set_content(it->second.first, it->second.second);
    });
}

// --- RawLoopbackServer

RawLoopbackServer::RawLoopbackServer(Script script) : script_(std::move(script)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(0);
    // The tests run in order and stop at the first failure, so bind and listen are not tried on a
    // bad descriptor.
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0 || pipe(wakeFds_) != 0) {
        throw std::runtime_error("raw loopback server could not listen on 127.0.0.1");
    }
    port_ = BoundPort(listenFd_);
    // Started last, because Serve uses the listening socket and the wake pipe straight away.
    thread_ = std::thread([this] { Serve(); });
}

RawLoopbackServer::~RawLoopbackServer() {
    const char stop = 's';
    // The byte makes the thread's poll return. The descriptors are closed only after the join, so
    // the thread never polls a number that has been closed or reused.
    [[maybe_unused]] const ssize_t written = write(wakeFds_[1], &stop, 1);
    thread_.join();
    close(listenFd_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
}

std::string RawLoopbackServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawLoopbackServer::Serve() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // Waits without a timeout for a client or the stop byte. The stop byte is checked first,
        // so it wins over a pending connection. Connections are served one at a time, and a stop
        // takes effect once the current one is finished.
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++connections_;
        // Reads the request head, for at most two seconds.
        std::string head;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        // Searches all the bytes collected so far, since the blank line that ends the head may be
        // split across two reads.
        while (head.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
            pollfd in{fd, POLLIN, 0};
            // Short waits let the loop check its deadline again even when the client sends
            // nothing.
            if (poll(&in, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            // A client that closes early or an error only ends the reading; the scripted reply is
            // still attempted.
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        // The default resetAfter is the largest size_t, so the whole reply is sent. A reply of 80
        // bytes with resetAfter 20 is cut to 20.
        const std::size_t count = std::min(script_.reply.size(), script_.resetAfter);
        std::size_t sent = 0;
        while (sent < count) {
            // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of a SIGPIPE that would end the test process.
            const ssize_t n = send(fd, script_.reply.data() + sent, count - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        if (script_.reset) {
            // A zero linger time makes close send a reset instead of an orderly end.
            linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close(fd);
    }
}

// The socket is bound but never listens, and closing it frees the port. Nothing reserves the
// number afterwards, so use it soon after the call.
int UnusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("no loopback port");
    }
    const int port = BoundPort(fd);
    close(fd);
    return port;
}

} // namespace testsupport
