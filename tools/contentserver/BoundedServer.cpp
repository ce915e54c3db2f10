#include "tools/contentserver/BoundedServer.h"

#include "tools/contentserver/HttpConnection.h"

#include <sys/socket.h>

namespace contentserver {

namespace {

// The connection whose request this worker thread serves: a connection is served on one thread
// from its start to its end.
thread_local HttpConnection* serving = nullptr;

} // namespace

BoundedServer::BoundedServer(const std::filesystem::path& tlsCert,
                             const std::filesystem::path& tlsKey,
                             std::chrono::milliseconds requestTime)
    : requestTime_(requestTime) {
    set_keep_alive_max_count(100);
    if (tlsCert.empty()) {
        return;
    }
    tls_ = SSL_CTX_new(TLS_server_method());
    valid_ = tls_ != nullptr && SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION) == 1 &&
             SSL_CTX_use_certificate_chain_file(tls_, tlsCert.c_str()) == 1 &&
             SSL_CTX_use_PrivateKey_file(tls_, tlsKey.c_str(), SSL_FILETYPE_PEM) == 1 &&
             SSL_CTX_check_private_key(tls_) == 1;
    if (tls_ != nullptr) {
        SSL_CTX_set_options(tls_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    }
}

BoundedServer::~BoundedServer() {
    SSL_CTX_free(tls_);
}

int BoundedServer::Bind(const std::string& host, int port) {
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound >= 0) {
        // Listening again only sets the backlog.
        ::listen(svr_sock_, SOMAXCONN);
    }
    return bound;
}

void BoundedServer::CloseAfterReply() {
    if (serving != nullptr) {
        serving->CloseAfterReply();
    }
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    HttpConnection connection(sock, tls_, stopping);
    if (!slots_.Take(connection.Client())) {
        return false;
    }
    serving = &connection;
    auto deadline = HttpConnection::Clock::now() + requestTime_;
    if (connection.Handshake(deadline)) {
        for (std::size_t served = 0; served < keep_alive_max_count_ && !stopping(); ++served) {
            if (served > 0) {
                // How long a kept-alive connection waits for its next request.
                if (!connection.AwaitRequest(std::chrono::seconds(keep_alive_timeout_sec_))) {
                    break;
                }
                deadline = HttpConnection::Clock::now() + requestTime_;
            }
            connection.StartRequest(deadline, kRequestBytes);
            bool closed = false;
            const bool last = served + 1 == keep_alive_max_count_;
            if (!process_request(connection, last, closed,
                                 [](httplib::Request& request) {
                                     // The ranges are the handlers' to read: the library would
                                     // build a reply of many ranges in memory and trusts ranges
                                     // beyond the end.
                                     request.ranges.clear();
                                 }) ||
                closed || connection.ClosingAfterReply() || connection.Cut()) {
                break;
            }
        }
    }
    serving = nullptr;
    slots_.Give(connection.Client());
    return true;
}

} // namespace contentserver
