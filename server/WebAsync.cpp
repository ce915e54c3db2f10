/*
 * Runs a request on its own thread while a frame task polls for the result, leaving the response
 * or error text in the shared state.
 */
#include "server/WebAsync.h"

#include "platform/engine/Console.h"
#include "server/ServerConfig.h"

engine::FrameTask WebAsync::GetResponse(std::shared_ptr<net::HttpRequest> webRequest) {
    isResponseCompleted = false;
    auto state = std::make_shared<RequestState>();
    requestState = state;
    state->webRequest = webRequest;
    state->async = std::make_unique<net::AsyncRequest>(ServerConfig::Get().HttpOptions());
    // The callback gets a bare pointer because the state owns the request that holds the callback;
    // a shared pointer there would form a cycle.
    RequestState* raw = state.get();
    state->async->Begin(
        *webRequest,
        [raw](const net::HttpResponse& response) {
            // An error status is a web failure here, as an aborted or refused request is.
            if (response.Succeeded()) {
                raw->webResponse = response;
            } else {
                raw->errorMessage = "From callback, " + response.error;
            }
            // Pairs with the acquire load below, making the result written before it visible to
            // the main thread.
            raw->stored.store(true, std::memory_order_release);
        },
        watchdogSeconds);
    while (!(state->async->Done() && state->stored.load(std::memory_order_acquire))) {
        co_await engine::NextFrame();
    }
    if (state->errorMessage) {
        engine::Console::Log("[WebAsync] Error message while getting response from request '" +
                             webRequest->Url() + "': " + *state->errorMessage);
    }
    isResponseCompleted = true;
}
