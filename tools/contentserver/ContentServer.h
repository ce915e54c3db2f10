#pragma once

#include "tools/contentserver/FaultTable.h"
#include "tools/contentserver/ServerOptions.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace contentserver {

// The app's server over a content folder: the video folder and the translation tables (GET
// and HEAD), the connectivity and exhibition pages, and the API's answers. Every body goes out
// through one place, where the rate limit and the faults apply.
class ContentServer {
public:
    explicit ContentServer(ServerOptions options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Listens on the host and port; false with the reason in `error`.
    bool Bind(std::string& error);
    int Port() const { return port_; }
    // "http://HOST:PORT" or "https://HOST:PORT".
    std::string Base() const;

    // Serves until Stop.
    void Run();
    // Safe from a signal handler: ends Run and every stalled reply.
    void Stop();

private:
    void AddRoutes();
    void ServeFile(const httplib::Request& request, httplib::Response& response,
                   const std::string& relative);
    void ServeApi(const httplib::Request& request, httplib::Response& response,
                  const std::string& endpoint);
    void Send(const httplib::Request& request, httplib::Response& response,
              std::shared_ptr<const std::string> body, const std::string& contentType);

    ServerOptions options_;
    FaultTable faults_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
};

} // namespace contentserver
