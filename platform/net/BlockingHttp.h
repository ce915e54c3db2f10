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
