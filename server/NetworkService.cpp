/*
 * Creates the HTTP clients on demand and drives the asynchronous one from the frame loop. Either
 * accessor builds both from one set of options, so configuration set afterwards does not reach
 * them.
 */
#include "server/NetworkService.h"

#include "core/AppManager.h"
#include "server/ServerConfig.h"

NetworkService& NetworkService::Get() {
    return *AppManager::GetInstance()->GetManager<NetworkService>();
}

void NetworkService::Make() {
    const net::HttpClientOptions options = ServerConfig::Get().HttpOptions();
    client_ = std::make_unique<net::HttpClient>(options);
    blocking_ = std::make_unique<net::BlockingHttp>(options);
}

net::HttpClient& NetworkService::Client() {
    if (!client_) {
        Make();
    }
    return *client_;
}

const net::BlockingHttp& NetworkService::Blocking() {
    if (!blocking_) {
        Make();
    }
    return *blocking_;
}

// Without a client nothing can have been sent, so none is made just to abort.
void NetworkService::Abort(const std::shared_ptr<net::HttpRequest>& request) {
    if (client_ && request) {
        client_->Abort(request);
    }
}

void NetworkService::OnFrame() {
    if (client_) {
        client_->Pump();
    }
}
