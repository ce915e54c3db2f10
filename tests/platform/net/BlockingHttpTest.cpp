/*
 * Runs the shared table of request cases through BlockingHttp, then uses one BlockingHttp from
 * four threads at once. Perform returns when the request has ended, so the checks follow it
 * directly without waiting or pumping.
 */
#include "platform/net/BlockingHttp.h"

#include "tests/platform/net/NetTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

using net::BlockingHttp;
using net::HttpRequest;
using net::HttpResult;
using nettest::CaseServers;
using nettest::RequestCase;

class BlockingHttpTable : public testing::TestWithParam<RequestCase> {};

TEST_P(BlockingHttpTable, EndsAsExpected) {
    const RequestCase& c = GetParam();
    CaseServers servers;
    const BlockingHttp http(c.options);
    auto request = c.make(servers);
    const net::HttpResponse& response = http.Perform(*request);
    // Compares addresses: Perform must return the request's own response, not a copy.
    EXPECT_EQ(&response, &request->Response()) << c.name;
    nettest::ExpectCase(c, *request, servers);
}

INSTANTIATE_TEST_SUITE_P(Requests, BlockingHttpTable, testing::ValuesIn(nettest::RequestCases()),
                         [](const auto& tc) {
                             std::string name = tc.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "a-b" becomes "a_b".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(BlockingHttp, ServesSeveralWorkerThreadsAtOnce) {
    testsupport::LoopbackServer server;
    const BlockingHttp http;
    constexpr int kWorkers = 4;
    std::vector<std::string> texts(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        // Takes i by value because the loop goes on changing it. Each worker writes only its own
        // element of texts, which needs no lock as the main thread reads after the joins.
        workers.emplace_back([&, i] {
            auto request = HttpRequest::Get(server.Url("/echo?worker=" + std::to_string(i)));
            texts[static_cast<std::size_t>(i)] = http.Perform(*request).Text();
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(texts[static_cast<std::size_t>(i)], "GET worker=" + std::to_string(i))
            << "worker " << i;
    }
}

} // namespace
