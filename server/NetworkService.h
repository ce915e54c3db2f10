#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/net/BlockingHttp.h"
#include "platform/net/HttpClient.h"

#include <memory>

// The app's one HTTP client, a child of the root manager like the other managers. It is made
// from the server configuration on first use, and its OnFrame pumps the client, so that
// requests awaited by frame tasks complete in the frame in which they finish.
class NetworkService : public engine::ComponentOf<NetworkService> {
public:
    static constexpr std::string_view kTypeName = "NetworkService";

    // The root manager's service, made when missing.
    static NetworkService& Get();

    net::HttpClient& Client();
    // For worker threads and the blocking checks; a copy may be taken to a thread.
    const net::BlockingHttp& Blocking();
    std::shared_ptr<net::HttpRequest> Send(std::shared_ptr<net::HttpRequest> request) {
        return Client().Send(std::move(request));
    }
    // Abandons a request; it ends as a connection error at the next pump.
    void Abort(const std::shared_ptr<net::HttpRequest>& request);

protected:
    void OnFrame() override;

private:
    void Make();
    std::unique_ptr<net::HttpClient> client_;
    std::unique_ptr<net::BlockingHttp> blocking_;
};
