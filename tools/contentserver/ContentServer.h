#pragma once

#include "tools/contentserver/FaultTable.h"
#include "tools/contentserver/ServerOptions.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace contentserver {

class BoundedServer;
class ReplyBody;

// The app's server over a content folder: the video folder and the translation tables (GET
// and HEAD, with ranges), the connectivity and exhibition pages, the API's answers, and with
// a site folder the browser build's page under /app/. Every body is read from its file as it
// goes out, through one place, where the rate limit and the faults apply. Only files whose
// real path lies inside their folder are served.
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
    bool Refuse(const httplib::Request& request, httplib::Response& response) const;
    void ServeFile(const httplib::Request& request, httplib::Response& response,
                   const std::filesystem::path& base, const std::string& relative, bool site);
    void ServeApi(const httplib::Request& request, httplib::Response& response,
                  const std::string& endpoint);
    void Send(const httplib::Request& request, httplib::Response& response,
              std::shared_ptr<const ReplyBody> body, const std::string& contentType);

    ServerOptions options_;
    // The folders with their links resolved.
    std::filesystem::path rootReal_;
    std::filesystem::path siteReal_;
    FaultTable faults_;
    std::unique_ptr<BoundedServer> server_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
};

} // namespace contentserver
