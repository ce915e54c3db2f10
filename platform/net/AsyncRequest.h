#pragma once

#include "platform/net/HttpClientOptions.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace net {

namespace detail {
class BrowserFetch;
class Transfer;
class Trust;
} // namespace detail

// One request on a thread of its own, for callers outside the frame loop. Begin starts it;
// the completion callback runs on that thread, once, whether the request finished, was
// aborted or was ended by the watchdog. The done flag is raised after the callback, so the
// thread that sees Done() may take the response (TakeResponse), and only one caller gets it.
// In the browser the page's fetch runs it on the main thread instead, and the callback runs
// there, from the page's event loop (or inside Abort or the destructor); Begin, Abort and the
// destructor are then for the main thread only.
class AsyncRequest {
public:
    using Callback = std::function<void(const HttpResponse&)>;
    // How long a request may run before the watchdog ends it, as the app uses it.
    static constexpr double kDefaultWatchdogSeconds = 10.0;

    explicit AsyncRequest(HttpClientOptions options = {});
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;
    // Aborts a running request (its callback then runs on its own thread) and waits for it.
    ~AsyncRequest();

    // Copies what it needs from the request and starts it. False when already begun.
    bool Begin(const HttpRequest& request, Callback onComplete,
               double watchdogSeconds = kDefaultWatchdogSeconds);
    // Ends a running request as a connection error; no effect once it has finished. Called
    // before Begin, it ends the request as soon as it begins.
    void Abort();

    bool Began() const { return began_; }
    bool Done() const { return done_.load(std::memory_order_acquire); }
    bool WatchdogFired() const { return watchdogFired_.load(std::memory_order_acquire); }
    // The response once done, to the first caller only; empty before and afterwards.
    std::optional<HttpResponse> TakeResponse();

    // The watchdog's error text contains this, as a time-out's does.
    static constexpr const char* kWatchdogError = "Request timeout: ended by the watchdog";

private:
    void Hand(HttpResponse response);

    HttpClientOptions options_;
    Callback onComplete_;
#ifdef __EMSCRIPTEN__
    static void OnWatchdog(void* self);
    std::unique_ptr<detail::BrowserFetch> fetch_;
    long watchdogTimer_ = 0; // the page's timer, 0 when none is set
#else
    void Run(detail::Transfer& transfer, double watchdogSeconds);
    std::shared_ptr<const detail::Trust> trust_;
    void* multi_ = nullptr; // CURLM of the request's thread; Abort only wakes it
#endif
    bool began_ = false;
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> watchdogFired_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> taken_{false};
    HttpResponse response_; // written by the request's thread before done_ is raised
#ifndef __EMSCRIPTEN__
    std::thread thread_;
#endif
};

} // namespace net
