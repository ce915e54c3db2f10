/*
 * Drives AsyncRequest from Begin through an optional Abort to the done flag and TakeResponse,
 * against a loopback server that answers, fails or stalls depending on the path. A table holds one
 * row per outcome, and single tests add threads racing for a response, destruction of a running
 * request and an address that is refused. Callbacks report into a Calls object through a pointer
 * to it. Most checks read counts and responses only after WaitDone has seen the flag, because the
 * work runs on another thread.
 */
#include "platform/net/AsyncRequest.h"

#include "tests/platform/net/NetTestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using net::AsyncRequest;
using net::HttpRequest;
using net::HttpResult;

// Waits, bounded in time, for the done flag.
bool WaitDone(const AsyncRequest& async) {
    // The steady clock keeps a change of wall time from shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!async.Done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a request that ends just as the deadline passes still counts as done.
    return async.Done();
}

// Counts callback runs and notes whether the latest came from a thread other than the one that
// built this object. The members are atomic because the request's thread writes them while the
// test's thread reads. The callback captures this, so the object has to stay where it is.
struct Calls {
    std::atomic<int> count{0};
    std::atomic<bool> onOtherThread{false};
    std::thread::id caller = std::this_thread::get_id();
    AsyncRequest::Callback Callback() {
        return [this](const net::HttpResponse&) {
            onOtherThread = std::this_thread::get_id() != caller;
            // Raised last, so a reader that sees the new count also sees the thread flag stored
            // before it.
            ++count;
        };
    }
};

struct AsyncCase {
    const char* name;
    const char* path;
    double watchdogSeconds;
    bool abort;
    HttpResult result;
    // A piece of the expected error text; empty means that the response must carry no error at
    // all.
    std::string errorContains;
    bool watchdogFires;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const AsyncCase& c, std::ostream* os) {
    *os << c.name;
}

class AsyncRequestTable : public testing::TestWithParam<AsyncCase> {};

TEST_P(AsyncRequestTable, CompletesOnceOnItsOwnThread) {
    const AsyncCase& c = GetParam();
    testsupport::LoopbackServer server;
    AsyncRequest async;
    Calls calls;
    ASSERT_TRUE(
        async.Begin(*HttpRequest::Get(server.Url(c.path)), calls.Callback(), c.watchdogSeconds))
        << c.name;
    // A second Begin on the same object must be turned down, whether the first request is still
    // running or already over. The count of one below shows that it started nothing.
    EXPECT_FALSE(async.Begin(*HttpRequest::Get(server.Url(c.path)), nullptr)) << c.name;
    if (c.abort) {
        async.Abort();
    }
    ASSERT_TRUE(WaitDone(async)) << c.name;
    // Read without another wait, so the callback has to have run before the done flag turns true.
    EXPECT_EQ(calls.count.load(), 1) << c.name;
    EXPECT_TRUE(calls.onOtherThread.load()) << c.name;
    EXPECT_EQ(async.WatchdogFired(), c.watchdogFires) << c.name;
    auto response = async.TakeResponse();
    ASSERT_TRUE(response.has_value()) << c.name;
    EXPECT_FALSE(async.TakeResponse().has_value()) << c.name << ": handed over twice";
    // Compared as text, so that a failure prints the names of the results and not bare numbers.
    EXPECT_EQ(ToString(response->result), ToString(c.result)) << c.name << ": " << response->error;
    if (c.errorContains.empty()) {
        EXPECT_EQ(response->error, "") << c.name;
    } else {
        EXPECT_NE(response->error.find(c.errorContains), std::string::npos)
            << c.name << ": " << response->error;
    }
    async.Abort(); // after the end: no second completion
    EXPECT_EQ(calls.count.load(), 1) << c.name;
}

// The 0.2 second watchdogs end stalled requests well inside WaitDone's ten seconds. The abort row
// keeps the default watchdog, so the abort comes first and WatchdogFired stays false.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AsyncRequestTable,
    testing::Values(AsyncCase{"finishes", "/echo?a=1", AsyncRequest::kDefaultWatchdogSeconds, false,
                              HttpResult::Success, "", false},
                    AsyncCase{"error_status", "/status/404", 5.0, false, HttpResult::ProtocolError,
                              "HTTP/1.1 404 Not Found", false},
                    AsyncCase{"watchdog_fires", "/stall-headers", 0.2, false,
                              HttpResult::ConnectionError, "Request timeout", true},
                    AsyncCase{"watchdog_fires_mid_body", "/stall-body?n=5000&after=1000", 0.2,
                              false, HttpResult::ConnectionError, "Request timeout", true},
                    AsyncCase{"abort", "/stall-headers", AsyncRequest::kDefaultWatchdogSeconds,
                              true, HttpResult::ConnectionError, "Request aborted", false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AsyncRequest, AppWatchdogIsTenSeconds) {
    EXPECT_EQ(AsyncRequest::kDefaultWatchdogSeconds, 10.0);
}

TEST(AsyncRequest, DoneFlagHandsTheResponseOverExactlyOnce) {
    testsupport::LoopbackServer server;
    // Few enough to start at once within the test server's short listen queue.
    constexpr int kRequests = 6;
    constexpr int kTakers = 4;
    std::vector<std::unique_ptr<AsyncRequest>> requests;
    // Sized once and never grown: Calls holds atomics, so it can't be copied or moved, and the
    // callbacks point at the elements.
    std::vector<Calls> calls(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(std::make_unique<AsyncRequest>());
        const auto path = "/echo?i=" + std::to_string(i);
        ASSERT_TRUE(requests.back()->Begin(*HttpRequest::Get(server.Url(path)),
                                           calls[static_cast<std::size_t>(i)].Callback()));
        // Every third one races an abort against its own completion.
        if (i % 3 == 0) {
            // Hits requests 0 and 3. Either side may win, so the test checks only the counts and
            // not the results.
            requests.back()->Abort();
        }
    }
    std::vector<std::atomic<int>> taken(kRequests);
    std::vector<std::thread> takers;
    for (int t = 0; t < kTakers; ++t) {
        // All takers visit the requests in the same order and so compete for the same response: 4
        // takers times 6 requests make 24 attempts, of which exactly 6 may succeed.
        takers.emplace_back([&] {
            for (int i = 0; i < kRequests; ++i) {
                AsyncRequest& async = *requests[static_cast<std::size_t>(i)];
                if (WaitDone(async) && async.TakeResponse().has_value()) {
                    ++taken[static_cast<std::size_t>(i)];
                }
            }
        });
    }
    for (auto& taker : takers) {
        taker.join();
    }
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(taken[static_cast<std::size_t>(i)].load(), 1) << "request " << i;
        EXPECT_EQ(calls[static_cast<std::size_t>(i)].count.load(), 1) << "request " << i;
    }
}

TEST(AsyncRequest, DestroyingARunningRequestCompletesItOnce) {
    testsupport::LoopbackServer server;
    Calls calls;
    {
        AsyncRequest async;
        ASSERT_TRUE(async.Begin(*HttpRequest::Get(server.Url("/stall-headers")), calls.Callback()));
    }
    // Nothing waits here, so the destructor must have run the callback by the time it returns.
    EXPECT_EQ(calls.count.load(), 1);
}

TEST(AsyncRequest, RefusedAddressStillCompletesOnAWorkerThread) {
    AsyncRequest async;
    Calls calls;
    // Begin still returns true for a refused address; the refusal arrives through the callback and
    // the response, like other failures.
    ASSERT_TRUE(async.Begin(*HttpRequest::Get("file:///etc/passwd"), calls.Callback()));
    ASSERT_TRUE(WaitDone(async));
    EXPECT_EQ(calls.count.load(), 1);
    EXPECT_TRUE(calls.onOtherThread.load());
    auto response = async.TakeResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->result, HttpResult::ConnectionError);
    EXPECT_TRUE(response->body.empty());
}

} // namespace
