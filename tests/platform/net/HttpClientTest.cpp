/*
 * Runs net::HttpClient against loopback servers and checks how requests end, when their state
 * becomes visible and what abort or destruction does to them. The table shared through
 * nettest::RequestCases() covers the outcome of single requests, while the tests after it cover
 * crossing replies, progress and lifetime. Send only hands a request over, so the tests call Pump,
 * directly or through nettest::PumpUntilDone, before they expect a result.
 */
#include "platform/net/HttpClient.h"

#include "tests/platform/net/NetTestSupport.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using net::HttpClient;
using net::HttpRequest;
using net::HttpResult;
using nettest::CaseServers;
using nettest::RequestCase;

class HttpClientTable : public testing::TestWithParam<RequestCase> {};

TEST_P(HttpClientTable, EndsAsExpected) {
    const RequestCase& c = GetParam();
    // Declared before the client so that it is destroyed after it: a request still running when an
    // assertion leaves the test early keeps its server until the client is gone.
    CaseServers servers;
    HttpClient client(c.options);
    auto request = client.Send(c.make(servers));
    ASSERT_TRUE(nettest::PumpUntilDone(client, {request})) << c.name << ": never finished";
    EXPECT_EQ(client.ActiveCount(), 0u) << c.name;
    nettest::ExpectCase(c, *request, servers);
}

INSTANTIATE_TEST_SUITE_P(Requests, HttpClientTable, testing::ValuesIn(nettest::RequestCases()),
                         [](const auto& tc) {
                             std::string name = tc.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "status-404-is-protocol-error" is listed as
                             // "status_404_is_protocol_error". Two case names that differ only in
                             // '-' against '_' would collide here.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(HttpClient, TwoRequestsInOneFrameEachGetTheirOwnReply) {
    testsupport::LoopbackServer server;
    HttpClient client;
    // The first answers later than the second, so replies cross on the way back.
    auto slow = client.Send(HttpRequest::Get(server.Url("/delay?ms=100")));
    auto first = client.Send(HttpRequest::Get(server.Url("/echo?visitor=1")));
    auto second = client.Send(HttpRequest::Get(server.Url("/echo?visitor=2")));
    // Requests count as active from Send on, before the first Pump.
    EXPECT_EQ(client.ActiveCount(), 3u);
    ASSERT_TRUE(nettest::PumpUntilDone(client, {slow, first, second}));
    EXPECT_EQ(slow->Text(), "late");
    EXPECT_EQ(first->Text(), "GET visitor=1");
    EXPECT_EQ(second->Text(), "GET visitor=2");
}

TEST(HttpClient, RequestIsNotDoneBeforeAPump) {
    testsupport::LoopbackServer server;
    HttpClient client;
    // This address is refused without any server, which makes it the request most likely to finish
    // too early; it still has to wait for Pump like the real one.
    auto refused = client.Send(HttpRequest::Get("ftp://127.0.0.1/x"));
    auto real = client.Send(HttpRequest::Get(server.Url("/echo")));
    // Results only arrive through Pump, on the thread that calls it.
    EXPECT_FALSE(refused->Done());
    EXPECT_FALSE(real->Done());
    ASSERT_TRUE(nettest::PumpUntilDone(client, {refused, real}));
    EXPECT_EQ(refused->Result(), HttpResult::ConnectionError);
    EXPECT_EQ(real->Result(), HttpResult::Success);
}

TEST(HttpClient, ProgressOnASlowSteadyLinkCountsBytesReceived) {
    testsupport::LoopbackServer server;
    HttpClient client;
    auto request = client.Send(HttpRequest::Get(server.Url("/slow?n=20000&chunk=2000&ms=15")));
    std::vector<std::int64_t> seen;
    bool lengthKnownEarly = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->Done() && std::chrono::steady_clock::now() < deadline) {
        client.Pump();
        // Asked again because the Pump just above may have finished the request; `seen` must hold
        // samples of a running transfer only.
        if (!request->Done()) {
            seen.push_back(request->BytesReceived());
            lengthKnownEarly = lengthKnownEarly || request->ContentLength() == 20000;
            EXPECT_LE(request->DownloadProgress(), 1.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(request->Done());
    EXPECT_EQ(request->Result(), HttpResult::Success) << request->Error();
    EXPECT_EQ(request->BytesReceived(), 20000);
    EXPECT_EQ(request->DownloadProgress(), 1.0);
    EXPECT_TRUE(lengthKnownEarly);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "bytes received went backwards";
    // The bounds are strict: samples of 0 or 20000 prove nothing, while a single 2000 or 14000
    // shows that the count moves during the transfer.
    const bool partway =
        std::any_of(seen.begin(), seen.end(), [](std::int64_t n) { return n > 0 && n < 20000; });
    EXPECT_TRUE(partway) << "no progress was seen between the first and the last byte";
}

TEST(HttpClient, AbortEndsARunningRequest) {
    testsupport::LoopbackServer server;
    HttpClient client;
    auto request = client.Send(HttpRequest::Get(server.Url("/stall-headers")));
    client.Pump();
    // The server holds its headers back, so the request cannot end by itself and the result below
    // can only come from the abort. The outcome is still collected by pumping.
    client.Abort(request);
    ASSERT_TRUE(nettest::PumpUntilDone(client, {request}));
    EXPECT_EQ(request->Result(), HttpResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST(HttpClient, DestroyingTheClientEndsItsRequests) {
    testsupport::LoopbackServer server;
    // Held outside the block so that the outcome can be read after the client is gone. No Pump
    // follows the destructor, so the destructor itself has to finish the request.
    auto request = HttpRequest::Get(server.Url("/stall-headers"));
    {
        HttpClient client;
        client.Send(request);
        client.Pump();
    }
    EXPECT_TRUE(request->Done());
    EXPECT_EQ(request->Result(), HttpResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
}

} // namespace

TEST(HttpClient, TheHeadersAreKnownOnceTheBodyHasBegun) {
    testsupport::LoopbackServer server;
    HttpClient client;
    auto request = client.Send(HttpRequest::Get(server.Url("/stall-body?n=1000&after=100")));
    EXPECT_FALSE(request->HeadersKnown());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!request->HeadersKnown() && std::chrono::steady_clock::now() < deadline) {
        client.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(request->HeadersKnown());
    EXPECT_FALSE(request->Done()) << "the body is still on its way";
    EXPECT_EQ(request->HeaderStatus(), 200);
    // Asked in lower case here and in mixed case at the end: header names match whatever their
    // case.
    EXPECT_EQ(request->Header("content-length"), "1000");
    // Until this call the server has sent 100 of the 1000 bytes, which keeps the request open for
    // the checks above.
    server.ReleaseStalls();
    ASSERT_TRUE(nettest::PumpUntilDone(client, {request}));
    EXPECT_EQ(request->Header("Content-Length"), "1000");
}
