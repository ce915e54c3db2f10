/*
 * Runs one request through the page's fetch, without a thread. Begin starts the fetch and a page
 * timer as watchdog; completion, abort and time-out all end in Hand, which runs the callback and
 * then raises done_.
 */
#include "platform/net/AsyncRequest.h"
#include "platform/net/detail/BrowserFetch.h"

#include <emscripten/eventloop.h>

namespace net {

AsyncRequest::AsyncRequest(HttpClientOptions options) : options_(std::move(options)) {}

AsyncRequest::~AsyncRequest() {
    Abort(); // the callback runs now, while everything it may touch is still there
    // Members declared after fetch_ would otherwise be destroyed before it.
    fetch_.reset();
}

bool AsyncRequest::Begin(const HttpRequest& request, Callback onComplete, double watchdogSeconds) {
    if (began_) {
        return false;
    }
    began_ = true;
    onComplete_ = std::move(onComplete);
    fetch_ = detail::BrowserFetch::Start(
        request, options_, [this](HttpResponse response) { Hand(std::move(response)); });
    // An Abort before Begin found no fetch to end and left only this flag. A fetch already ended
    // gets no timer, as Hand has run and would not clear it.
    if (abortRequested_.load(std::memory_order_acquire)) {
        fetch_->End(HttpResult::ConnectionError, "Request aborted");
    } else if (watchdogSeconds > 0.0 && !fetch_->Ended()) {
        watchdogTimer_ =
            emscripten_set_timeout(&AsyncRequest::OnWatchdog, watchdogSeconds * 1000.0, this);
    }
    return true;
}

void AsyncRequest::OnWatchdog(void* self) {
    auto* request = static_cast<AsyncRequest*>(self);
    // This timer is spent, so Hand must not clear it.
    request->watchdogTimer_ = 0;
    request->watchdogFired_.store(true, std::memory_order_release);
    request->fetch_->End(HttpResult::ConnectionError, kWatchdogError);
}

void AsyncRequest::Abort() {
    abortRequested_.store(true, std::memory_order_release);
    if (fetch_) {
        fetch_->End(HttpResult::ConnectionError, "Request aborted");
    }
}

std::optional<HttpResponse> AsyncRequest::TakeResponse() {
    if (!done_.load(std::memory_order_acquire) || taken_.exchange(true)) {
        return std::nullopt;
    }
    return std::move(response_);
}

void AsyncRequest::Hand(HttpResponse response) {
    // The page holds a raw pointer to this object, so no timer may outlive the request.
    if (watchdogTimer_ != 0) {
        emscripten_clear_timeout(watchdogTimer_);
        watchdogTimer_ = 0;
    }
    response_ = std::move(response);
    if (onComplete_) {
        onComplete_(response_);
    }
    done_.store(true, std::memory_order_release);
}

} // namespace net
