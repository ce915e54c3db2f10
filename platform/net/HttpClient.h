#pragma once

#include "platform/net/HttpClientOptions.h"
#include "platform/net/HttpRequest.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace net {

namespace detail {
class BrowserFetch;
class Transfer;
class Trust;
} // namespace detail

// Runs requests on a network thread that owns a libcurl multi handle, so a transfer goes at
// full speed whatever the frame rate. The main thread calls Pump() once per frame, before the
// frame-task step (from a component's OnFrame, say): it takes the finished transfers under a
// lock and marks their requests done, and copies the progress of the others. Requests are
// only ever read and written on the main thread.
// In the browser the page's fetch runs them instead, on the main thread, and there is no
// network thread; Pump does the same there. The browser's own certificate store decides
// whom to trust there: `caFile` has no effect, and neither has `maxRedirects` (the browser
// follows up to its own limit) nor `userAgent` (the browser sends its own).
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    // Requests still running end as aborted connection errors.
    ~HttpClient();

    // Starts the request and answers it, so that `co_await client.Send(...)` reads naturally.
    // A request that cannot start (a refused scheme, say) is done at the next Pump.
    std::shared_ptr<HttpRequest> Send(std::shared_ptr<HttpRequest> request);
    // Ends a running request as a connection error at the next Pump; a done one is left as it is.
    void Abort(const std::shared_ptr<HttpRequest>& request);
    void Pump();
    // Requests sent and not yet marked done.
    std::size_t ActiveCount() const { return flights_.size(); }

    const HttpClientOptions& Options() const { return options_; }

private:
#ifdef __EMSCRIPTEN__
    struct Flight {
        std::shared_ptr<HttpRequest> request;
        std::unique_ptr<detail::BrowserFetch> fetch;
        std::optional<HttpResponse> response; // set once ended, handed over at the next Pump
    };

    HttpClientOptions options_;
    std::vector<Flight> flights_;
#else
    struct Flight {
        std::shared_ptr<HttpRequest> request;
        std::shared_ptr<detail::Transfer> transfer;
    };
    struct Completion {
        const detail::Transfer* transfer;
        HttpResponse response;
    };

    void Run();

    HttpClientOptions options_;
    std::shared_ptr<const detail::Trust> trust_;
    void* multi_ = nullptr; // CURLM, used by the network thread only (wakeups excepted)
    std::vector<Flight> flights_;

    std::mutex mutex_; // guards the four members below
    std::vector<std::shared_ptr<detail::Transfer>> incoming_;
    std::vector<std::shared_ptr<detail::Transfer>> aborts_;
    std::vector<Completion> completed_;
    bool stopping_ = false;

    std::thread thread_;
#endif
};

} // namespace net
