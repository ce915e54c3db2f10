#pragma once

#include "tools/contentserver/ClientSlots.h"

#include <chrono>
#include <filesystem>
#include <httplib.h>
#include <openssl/ssl.h>
#include <string>

namespace contentserver {

// The HTTP library's server with the connections kept to bounds: a request (TLS handshake,
// head and body) must arrive whole in `requestTime` and in a bounded number of bytes, an idle
// connection is closed after a few seconds, and a client address holds at most a few dozen
// connections at once. Slow or idle clients thus cost a worker for a bounded time, and the
// others are served meanwhile. Over TLS with a certificate and key, plain HTTP without.
class BoundedServer : public httplib::Server {
public:
    BoundedServer(const std::filesystem::path& tlsCert, const std::filesystem::path& tlsKey,
                  std::chrono::milliseconds requestTime);
    ~BoundedServer() override;

    // False when the certificate or the key could not be used.
    bool Valid() const { return valid_; }
    // Listens on the host and port (0: any free one); the port, or -1. The library's own
    // backlog of five would turn a burst of connections away before they are even accepted.
    int Bind(const std::string& host, int port);

    // From a handler: the request's body is not read, so its connection ends with the reply.
    static void CloseAfterReply();

    // Connections a client address may hold at once; more are closed as they come.
    static constexpr std::size_t kPerClient = 32;
    // A request's head and body together, at most.
    static constexpr std::size_t kRequestBytes = 256 * 1024;

private:
    bool process_and_close_socket(socket_t sock) override;

    SSL_CTX* tls_ = nullptr;
    bool valid_ = true;
    std::chrono::milliseconds requestTime_;
    ClientSlots slots_{kPerClient};
};

} // namespace contentserver
