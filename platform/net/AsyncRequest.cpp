/*
 * Runs one HTTP request through a curl multi handle on a dedicated thread. Begin builds the
 * transfer and starts Run, which loops over abort check, watchdog check, curl's work and a bounded
 * poll; whichever ends the request, the response goes through Hand to the callback and then to
 * TakeResponse. Other threads reach the loop only through atomics and curl_multi_wakeup.
 */
#include "platform/net/AsyncRequest.h"

#include "platform/net/detail/Transfer.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>

namespace net {

namespace {

CURLM* Multi(void* multi) {
    return static_cast<CURLM*>(multi);
}

} // namespace

AsyncRequest::AsyncRequest(HttpClientOptions options)
    : options_(std::move(options)), trust_(detail::Trust::From(options_)) {
    detail::EnsureCurlReady();
    // Made here and not in Run, so that Abort has a handle to wake even before Begin.
    multi_ = curl_multi_init();
}

AsyncRequest::~AsyncRequest() {
    // The thread must be joined before the multi handle it polls is cleaned up. A thread cannot
    // join itself, so the object must not be destroyed from its own callback.
    Abort();
    if (thread_.joinable()) {
        thread_.join();
    }
    curl_multi_cleanup(Multi(multi_));
}

bool AsyncRequest::Begin(const HttpRequest& request, Callback onComplete, double watchdogSeconds) {
    if (began_) {
        return false;
    }
    began_ = true;
    onComplete_ = std::move(onComplete);
    auto made = detail::Transfer::Create(request, options_, trust_);
    if (!made) {
        // The callback still runs on a thread of its own, as it would for any other failure.
        thread_ = std::thread(
            [this, error = made.ErrorText()] { Hand(detail::Transfer::SetupFailure(error)); });
        return true;
    }
    thread_ = std::thread([this, transfer = std::move(made).Value(), watchdogSeconds]() mutable {
        Run(*transfer, watchdogSeconds);
    });
    return true;
}

void AsyncRequest::Abort() {
    // The flag goes up before the wake-up, so the loop finds it set when the poll returns.
    abortRequested_.store(true, std::memory_order_release);
    curl_multi_wakeup(Multi(multi_));
}

std::optional<HttpResponse> AsyncRequest::TakeResponse() {
    // Testing done_ first keeps an early call from using up taken_; the exchange then lets a
    // single caller through.
    if (!done_.load(std::memory_order_acquire) || taken_.exchange(true)) {
        return std::nullopt;
    }
    return std::move(response_);
}

void AsyncRequest::Run(detail::Transfer& transfer, double watchdogSeconds) {
    using Clock = std::chrono::steady_clock;
    CURLM* multi = Multi(multi_);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(watchdogSeconds));
    // A request of its own has no later request to share its connection with.
    curl_easy_setopt(transfer.Easy(), CURLOPT_FORBID_REUSE, 1L);
    curl_multi_add_handle(multi, transfer.Easy());
    for (;;) {
        // Tested before the watchdog, so a request that is both aborted and overdue counts as
        // aborted and watchdogFired_ stays false.
        if (abortRequested_.load(std::memory_order_acquire)) {
            curl_multi_remove_handle(multi, transfer.Easy());
            HttpResponse response = transfer.Finish(CURLE_ABORTED_BY_CALLBACK);
            response.error = "Request aborted";
            Hand(std::move(response));
            return;
        }
        const auto now = Clock::now();
        if (watchdogSeconds > 0.0 && now >= deadline) {
            curl_multi_remove_handle(multi, transfer.Easy());
            watchdogFired_.store(true, std::memory_order_release);
            HttpResponse response = transfer.Finish(CURLE_OPERATION_TIMEDOUT);
            response.error = kWatchdogError;
            Hand(std::move(response));
            return;
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                // Copied out first, since the message does not survive removing the handle.
                const CURLcode code = message->data.result;
                curl_multi_remove_handle(multi, transfer.Easy());
                Hand(transfer.Finish(code));
                return;
            }
        }
        long waitMs = 1000;
        if (watchdogSeconds > 0.0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // The cast drops fractions, so one is added to avoid waking just short of the
            // deadline: 0.4 ms left waits 1 ms, 2500 ms left waits the full 1000.
            waitMs = std::clamp<long>(static_cast<long>(left) + 1, 1, 1000);
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
}

void AsyncRequest::Hand(HttpResponse response) {
    // Stored before the callback, which gets a reference to it. Inside the callback Done is still
    // false and TakeResponse still empty.
    response_ = std::move(response);
    if (onComplete_) {
        onComplete_(response_);
    }
    // Everything written above is visible to the thread that sees the flag raised.
    done_.store(true, std::memory_order_release);
}

} // namespace net
