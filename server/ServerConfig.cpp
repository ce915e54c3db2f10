#include "server/ServerConfig.h"

#include "core/AppManager.h"

namespace {

ServerConfig& Current() {
    static ServerConfig config;
    return config;
}

// A base written with a trailing "/" must not give a double "/" before the fixed paths.
std::string WithoutTrailingSlash(std::string base) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

} // namespace

std::string ServerConfig::ApiBase() const {
    return WithoutTrailingSlash(server_base) + "/API_dev/external.php/";
}

std::string ServerConfig::OnlinePage() const {
    return WithoutTrailingSlash(server_base) + "/online.html";
}

net::HttpClientOptions ServerConfig::HttpOptions() const {
    net::HttpClientOptions options;
    options.caFile = ca_file;
    return options;
}

const ServerConfig& ServerConfig::Get() {
    return Current();
}

void ServerConfig::Set(ServerConfig config) {
    Current() = std::move(config);
}

// The root's name for the API base: the root is in core, the addresses are here.
std::string AppManager::WRAPPER_URL() {
    return ServerConfig::Get().ApiBase();
}
