#pragma once

#include "platform/net/HttpClient.h"
#include "platform/net/HttpClientOptions.h"
#include "platform/net/HttpRequest.h"
#include "tests/support/LoopbackServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nettest {

// Longest any test waits for a request; a request that takes longer fails the test.
inline constexpr double kRequestLimitSeconds = 10.0;

// What a request case may use: a loopback server of its own, and raw servers made on demand.
struct CaseServers {
    testsupport::LoopbackServer http;
    std::vector<std::unique_ptr<testsupport::RawLoopbackServer>> raw;
    // A raw server answering with `script`; answers its address for `path`.
    std::string Raw(testsupport::RawLoopbackServer::Script script, const std::string& path = "/");
};

// As an expected error text: any text that is not empty.
inline constexpr const char* kAnyError = "*";

// One request and what must come of it, whichever client runs it.
struct RequestCase {
    const char* name;
    std::function<std::shared_ptr<net::HttpRequest>(CaseServers&)> make;
    net::HttpResult result;
    long status;
    std::string errorContains; // empty: the error text must be empty; kAnyError: any text
    std::optional<std::string> body;
    std::function<void(const net::HttpRequest&, CaseServers&)> more; // further checks
    net::HttpClientOptions options = {};
};
void PrintTo(const RequestCase& c, std::ostream* os);

const std::vector<RequestCase>& RequestCases();

// Pumps the client until every request is done, within kRequestLimitSeconds. False on
// running out of time.
bool PumpUntilDone(net::HttpClient& client,
                   const std::vector<std::shared_ptr<net::HttpRequest>>& requests);

// Checks the outcome of a case, naming it in every failure.
void ExpectCase(const RequestCase& c, const net::HttpRequest& request, CaseServers& servers);

} // namespace nettest
