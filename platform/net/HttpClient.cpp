/*
 * Runs many requests at once on one worker thread that drives a curl multi handle. Send records a
 * flight and queues its transfer; Run takes it over, drives it and posts a Completion; Pump
 * matches that to the flight and completes the request on the owner's side. The queues between the
 * two sides are guarded by mutex_, while flights_ has no lock, so Send, Abort, Pump and the
 * destructor belong to one thread.
 */
#include "platform/net/HttpClient.h"

#include "platform/net/detail/Transfer.h"

#include <algorithm>
#include <cassert>
#include <curl/curl.h>
#include <unordered_map>

namespace net {

namespace {

// Only an upper bound on idle waiting: socket activity or curl_multi_wakeup ends the poll sooner.
constexpr int kPollMilliseconds = 1000;

CURLM* Multi(void* multi) {
    return static_cast<CURLM*>(multi);
}

} // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), trust_(detail::Trust::From(options_)) {
    detail::EnsureCurlReady();
    multi_ = curl_multi_init();
    // Started last, because Run uses multi_ at once.
    thread_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(Multi(multi_));
    // After the join nothing else touches multi_ or the queues. Every flight left is then
    // completed as aborted, including one whose completion was posted but not yet pumped.
    thread_.join();
    curl_multi_cleanup(Multi(multi_));
    for (Flight& flight : flights_) {
        flight.request->Complete(
            detail::Transfer::Failure(HttpResult::ConnectionError, "Request aborted"));
    }
}

std::shared_ptr<HttpRequest> HttpClient::Send(std::shared_ptr<HttpRequest> request) {
    assert(request && !request->Done() && "a request is sent once");
    assert(std::none_of(flights_.begin(), flights_.end(),
                        [&](const Flight& f) { return f.request == request; }) &&
           "a request is sent once");
    auto made = detail::Transfer::Create(*request, options_, trust_);
    if (!made) {
        // It is handed over like any finished transfer, so it is done at the next Pump.
        flights_.push_back(Flight{request, nullptr});
        std::scoped_lock lock(mutex_);
        completed_.push_back(Completion{nullptr, detail::Transfer::SetupFailure(made.ErrorText())});
        return request;
    }
    // Shared by the flight and the worker. The flight holds it until Pump matches the completion
    // by address, so that address cannot be reused by another transfer in the meantime.
    std::shared_ptr<detail::Transfer> transfer(std::move(made).Value().release());
    flights_.push_back(Flight{request, transfer});
    {
        std::scoped_lock lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(Multi(multi_));
    return request;
}

void HttpClient::Abort(const std::shared_ptr<HttpRequest>& request) {
    for (const Flight& flight : flights_) {
        // A flight without a transfer failed in setup and already has its completion queued. For
        // the others this only posts a wish; the request completes in a later Pump.
        if (flight.request == request && flight.transfer) {
            {
                std::scoped_lock lock(mutex_);
                aborts_.push_back(flight.transfer);
            }
            curl_multi_wakeup(Multi(multi_));
            return;
        }
    }
}

void HttpClient::Pump() {
    std::vector<Completion> done;
    {
        std::scoped_lock lock(mutex_);
        // Swapped out so that no request is completed while the lock is held.
        done.swap(completed_);
    }
    for (Completion& completion : done) {
        // Requests that never started are matched in the order they were sent.
        auto it = std::find_if(flights_.begin(), flights_.end(), [&](const Flight& f) {
            return f.transfer.get() == completion.transfer;
        });
        if (it == flights_.end()) {
            continue;
        }
        std::shared_ptr<HttpRequest> request = std::move(it->request);
        // Erased before Complete runs, so no iterator into flights_ is held across that call.
        flights_.erase(it);
        request->Complete(std::move(completion.response));
    }
    for (Flight& flight : flights_) {
        if (flight.transfer) {
            flight.request->UpdateProgress(
                flight.transfer->bytesReceived.load(std::memory_order_relaxed),
                flight.transfer->contentLength.load(std::memory_order_relaxed));
            // The counters stand alone and are read relaxed; the headers are other data that hangs
            // on this flag, hence the acquire before TakeHeaders.
            if (!flight.request->HeadersKnown() &&
                flight.transfer->headersReady.load(std::memory_order_acquire)) {
                long status = 0;
                std::vector<std::pair<std::string, std::string>> headers;
                flight.transfer->TakeHeaders(status, headers);
                flight.request->UpdateHeaders(status, std::move(headers));
            }
        }
    }
}

void HttpClient::Run() {
    CURLM* multi = Multi(multi_);
    // Keyed by easy handle, because that is what curl's messages carry.
    std::unordered_map<CURL*, std::shared_ptr<detail::Transfer>> running;
    std::vector<std::shared_ptr<detail::Transfer>> added;
    std::vector<std::shared_ptr<detail::Transfer>> aborted;
    std::vector<Completion> finished;

    for (;;) {
        {
            std::scoped_lock lock(mutex_);
            if (stopping_) {
                break;
            }
            // Both lists are taken under one lock and additions are handled first, so an abort
            // posted right after its Send finds the transfer in running.
            added.swap(incoming_);
            aborted.swap(aborts_);
        }
        for (auto& transfer : added) {
            curl_multi_add_handle(multi, transfer->Easy());
            // std::move is only a cast here, so Easy() still works on a full pointer whichever
            // argument is evaluated first.
            running.emplace(transfer->Easy(), std::move(transfer));
        }
        // Must be empty before the next swap, which would otherwise put these transfers back into
        // incoming_.
        added.clear();
        for (const auto& target : aborted) {
            auto it = std::find_if(running.begin(), running.end(),
                                   [&](const auto& entry) { return entry.second == target; });
            // A transfer that has already finished, or was aborted twice, is no longer in running
            // and gets no second completion.
            if (it != running.end()) {
                curl_multi_remove_handle(multi, it->first);
                HttpResponse response = it->second->Finish(CURLE_ABORTED_BY_CALLBACK);
                response.error = "Request aborted";
                finished.push_back(Completion{target.get(), std::move(response)});
                running.erase(it);
            }
        }
        aborted.clear();

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Handle and result are read before the removal, which invalidates the message.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto it = running.find(easy);
            curl_multi_remove_handle(multi, easy);
            if (it != running.end()) {
                finished.push_back(Completion{it->second.get(), it->second->Finish(code)});
                running.erase(it);
            }
        }
        if (!finished.empty()) {
            std::scoped_lock lock(mutex_);
            for (Completion& completion : finished) {
                completed_.push_back(std::move(completion));
            }
            finished.clear();
        }
        curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    // Detached while the transfers still exist and before the destructor cleans up the multi
    // handle.
    for (auto& [easy, transfer] : running) {
        curl_multi_remove_handle(multi, easy);
    }
}

} // namespace net
