#include "platform/net/HttpClient.h"
#include "platform/net/detail/BrowserFetch.h"
#include "platform/net/detail/Outcome.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace net {

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

HttpClient::~HttpClient() {
    for (Flight& flight : flights_) {
        flight.fetch.reset(); // cancelled without a callback
        flight.request->Complete(detail::Failure(HttpResult::ConnectionError, "Request aborted"));
    }
}

std::shared_ptr<HttpRequest> HttpClient::Send(std::shared_ptr<HttpRequest> request) {
    assert(request && !request->Done() && "a request is sent once");
    assert(std::none_of(flights_.begin(), flights_.end(),
                        [&](const Flight& f) { return f.request == request; }) &&
           "a request is sent once");
    flights_.push_back(Flight{request, nullptr, std::nullopt});
    HttpRequest* raw = request.get();
    // The fetch ends on the main thread, between two frames or inside Abort; the response
    // waits for the next Pump, as a finished transfer of the network thread would.
    flights_.back().fetch =
        detail::BrowserFetch::Start(*request, options_, [this, raw](HttpResponse response) {
            auto it = std::find_if(flights_.begin(), flights_.end(),
                                   [&](const Flight& f) { return f.request.get() == raw; });
            if (it != flights_.end()) {
                it->response = std::move(response);
            }
        });
    return request;
}

void HttpClient::Abort(const std::shared_ptr<HttpRequest>& request) {
    for (Flight& flight : flights_) {
        if (flight.request == request && flight.fetch) {
            flight.fetch->End(HttpResult::ConnectionError, "Request aborted");
            return;
        }
    }
}

void HttpClient::Pump() {
    // Taken out first: completing a request may resume code that sends the next one.
    std::vector<Flight> done;
    auto ended = std::stable_partition(flights_.begin(), flights_.end(),
                                       [](const Flight& f) { return !f.response; });
    std::move(ended, flights_.end(), std::back_inserter(done));
    flights_.erase(ended, flights_.end());
    for (Flight& flight : flights_) {
        flight.request->UpdateProgress(flight.fetch->BytesReceived(),
                                       flight.fetch->ContentLength());
        if (!flight.request->HeadersKnown() && flight.fetch->HeaderStatus() != 0) {
            flight.request->UpdateHeaders(flight.fetch->HeaderStatus(), flight.fetch->Headers());
        }
    }
    for (Flight& flight : done) {
        flight.request->Complete(std::move(*flight.response));
    }
}

} // namespace net
