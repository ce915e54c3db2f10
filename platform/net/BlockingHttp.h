#pragma once

#include "platform/net/HttpClientOptions.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <memory>

namespace net {

namespace detail {
class Trust;
} // namespace detail

// Runs one request to completion on the calling thread: for worker threads, never for the
// main thread, which would stop the frame loop for as long as the request takes. One object
// may serve several threads at once.
// In the browser the page's fetch runs it on the main thread while the calling worker waits;
// called on the main thread there, it is refused at once with a connection error.
class BlockingHttp {
public:
    explicit BlockingHttp(HttpClientOptions options = {});

    // Fills the request's progress and response (the request belongs to the calling thread)
    // and answers the response.
    const HttpResponse& Perform(HttpRequest& request) const;

private:
    HttpClientOptions options_;
    std::shared_ptr<const detail::Trust> trust_;
};

} // namespace net
