#pragma once

#include "platform/net/HttpClientOptions.h"

#include <string>

// The outside addresses the app talks to, set once at start from the settings and read by
// every server client. Only the main thread sets it.
struct ServerConfig {
    std::string server_base = "http://127.0.0.1:8770";
    std::string videos_link = "http://127.0.0.1:8770/videos/";
    std::string ping_address = "127.0.0.1";
    std::string ca_file;

    // The API base address, ending in "/": endpoint names are appended to it.
    std::string ApiBase() const;
    // The small page whose fetch tells that the app server is reachable.
    std::string OnlinePage() const;
    // The HTTP settings every client of the app uses: verification stays on, the CA file is
    // trusted beside the system store.
    net::HttpClientOptions HttpOptions() const;

    static const ServerConfig& Get();
    static void Set(ServerConfig config);
};
