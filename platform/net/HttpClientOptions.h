#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace net {

// Settings shared by every request of a client. Peer and host verification cannot be turned
// off: the only trust setting is an extra CA file, trusted in addition to the system store.
struct HttpClientOptions {
    std::filesystem::path caFile; // PEM; empty: the system store only
    long maxRedirects = 5;
    // A body held in memory (an API answer, a table, an image) larger than this fails the
    // request like a broken connection; so does a body file that would grow past its bound.
    std::int64_t maxBodyBytes = std::int64_t{8} << 20;
    std::int64_t maxFileBodyBytes = std::int64_t{1} << 30;
    std::string userAgent = "museum-ar";
};

} // namespace net
