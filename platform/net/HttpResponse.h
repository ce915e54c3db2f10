#pragma once

#include "platform/media/AudioClip.h"
#include "platform/media/Image.h"
#include "platform/net/HttpResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// What a finished request brought back. Headers and status are those of the final response
// after redirects.
struct HttpResponse {
    HttpResult result = HttpResult::InProgress;
    long status = 0;        // 0 when no response arrived
    std::string statusLine; // as received, e.g. "HTTP/1.1 404 Not Found"
    std::string error;      // empty on success
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    std::int64_t bytesReceived = 0;  // body bytes actually received
    std::int64_t contentLength = -1; // the declared Content-Length, -1 when absent
    // With a body file: where this reply's body begins in it (the resume point of a 206
    // reply, else 0); -1 when nothing went to the file.
    std::int64_t bodyStart = -1;
    std::optional<media::Image> texture;
    std::optional<media::AudioClip> audio;

    bool Succeeded() const { return result == HttpResult::Success; }
    std::string Text() const { return std::string(body.begin(), body.end()); }
    // The first header of that name, compared without regard to case; empty when absent.
    std::string Header(std::string_view name) const;
};

} // namespace net
