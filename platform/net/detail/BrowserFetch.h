#pragma once

#include "platform/net/HttpClientOptions.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net::detail {

// One request run by the browser's fetch. All of it happens on the browser's main thread:
// the start, the events the page's fetch reports back (through the On... calls, which
// nothing else makes), and `done`, which runs once with the response when the request has
// finished, failed, timed out or been aborted. TLS and its certificates are the browser's.
class BrowserFetch {
public:
    using Done = std::function<void(HttpResponse)>;

    // Starts the request. One that may not go out (a refused scheme or header) is not sent;
    // its `done` runs from the page's event loop, never inside Start.
    static std::unique_ptr<BrowserFetch> Start(const HttpRequest& request,
                                               const HttpClientOptions& options, Done done);
    BrowserFetch(const BrowserFetch&) = delete;
    BrowserFetch& operator=(const BrowserFetch&) = delete;
    // A fetch still running is cancelled; its `done` does not run.
    ~BrowserFetch();

    // Ends a running fetch now, with that result and error text; no effect once ended.
    void End(HttpResult result, std::string error);
    bool Ended() const { return ended_; }
    std::int64_t BytesReceived() const { return static_cast<std::int64_t>(body_.size()); }
    std::int64_t ContentLength() const { return response_.contentLength; }

    // --- called by the page's fetch only
    // Room for `size` bytes of text the next call reads.
    char* Scratch(int size);
    // The status and, in the scratch text, the status text and the headers, one a line.
    void OnHeaders(int status, int textSize);
    // Room for the next `size` body bytes; null when the body grew too large (then ended).
    std::uint8_t* OnChunk(int size);
    // How the transfer ended (Ending); the scratch text holds the browser's error text.
    void OnEnd(int ending, int textSize);

    enum Ending { kComplete = 0, kNetworkError = 1, kTimedOut = 2 };

private:
    BrowserFetch() = default;
    void Finish(HttpResponse response);

    HttpMethod method_ = HttpMethod::Get;
    HttpRequest::BodyKind kind_ = HttpRequest::BodyKind::Bytes;
    std::int64_t maxBodyBytes_ = 0;
    long timeoutMs_ = 0;
    Done done_;
    bool ended_ = false;
    std::string scratch_;
    HttpResponse response_;
    std::vector<std::uint8_t> body_;
    bool uncompressed_ = false; // the browser undid a Content-Encoding
};

} // namespace net::detail
