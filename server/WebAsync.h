#pragma once

#include "platform/engine/FrameTask.h"
#include "platform/net/AsyncRequest.h"
#include "platform/net/HttpRequest.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// One request being waited for by WebAsync. The completion callback, on the request's own
// thread, writes the response or the error text and then raises `stored`; the main thread
// reads them only after it has seen `stored`.
struct RequestState {
    std::shared_ptr<net::HttpRequest> webRequest;
    std::optional<net::HttpResponse> webResponse;
    std::optional<std::string> errorMessage;
    std::atomic<bool> stored{false};
    // Last, so that its teardown (which aborts and joins the request's thread) happens while
    // the fields the callback writes are still there.
    std::unique_ptr<net::AsyncRequest> async;
};

// Waits frame by frame for a request begun on the lower-level asynchronous request; a
// watchdog ends it after `watchdogSeconds`. One object serves one wait at a time.
class WebAsync {
public:
    static constexpr double kWatchdogSeconds = 10.0;

    bool isResponseCompleted = false;
    std::shared_ptr<RequestState> requestState;
    double watchdogSeconds = kWatchdogSeconds;

    // Begins the request and ends once its result is stored; then read requestState.
    engine::FrameTask GetResponse(std::shared_ptr<net::HttpRequest> webRequest);
};
