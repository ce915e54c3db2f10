/*
 * Checks which server certificates the HTTP classes accept and how a refusal is reported. A table
 * pairs a certificate with the CA setting, and one test body runs each pair through HttpClient and
 * then through BlockingHttp, which must agree. Two single tests add a CA file that cannot be read
 * and the same setting used through AsyncRequest.
 */
#include "platform/net/AsyncRequest.h"
#include "platform/net/BlockingHttp.h"
#include "platform/net/HttpClient.h"
#include "tests/platform/net/NetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using net::HttpClientOptions;
using net::HttpRequest;
using net::HttpResult;
using testsupport::LoopbackServer;
using testsupport::ServerCertificate;
using testsupport::TestCa;

struct TlsCase {
    const char* name;
    ServerCertificate certificate;
    // Decides whether options.caFile names the test CA; when false the option keeps its default.
    bool trustTestCa;
    HttpResult result;
    const char* reason; // part of the error text of a refusal
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpTlsTable : public testing::TestWithParam<TlsCase> {};

TEST_P(HttpTlsTable, CertificateIsJudged) {
    const TlsCase& c = GetParam();
    LoopbackServer server(LoopbackServer::Options{true, c.certificate});
    HttpClientOptions options;
    if (c.trustTestCa) {
        options.caFile = TestCa::Get().CaFile();
    }
    net::HttpClient client(options);
    auto request = client.Send(HttpRequest::Get(server.Url("/echo?secure=yes")));
    ASSERT_TRUE(nettest::PumpUntilDone(client, {request})) << c.name;
    RecordProperty("error_text", request->Error());
    // Compared as text so that a failure prints the names of the results.
    EXPECT_EQ(ToString(request->Result()), ToString(c.result))
        << c.name << ": " << request->Error();
    if (c.result == HttpResult::Success) {
        EXPECT_EQ(request->Text(), "GET secure=yes") << c.name;
    } else {
        // A refused certificate reads like a network failure: no status, no body.
        EXPECT_EQ(request->Status(), 0) << c.name;
        EXPECT_TRUE(request->Bytes().empty()) << c.name;
        EXPECT_NE(request->Error().find(c.reason), std::string::npos)
            << c.name << ": refused for another reason: " << request->Error();
        // The handshake fails before any HTTP is sent, so the server must not have counted a
        // request. This has to be checked before the blocking call below sends another one.
        EXPECT_EQ(server.RequestCount(), 0) << c.name << ": the request reached the server";
    }
    // The blocking form judges the same way.
    auto again = HttpRequest::Get(server.Url("/echo?secure=yes"));
    // Needs a request of its own because the first is already finished. Perform blocks until the
    // end, so nothing is pumped here.
    net::BlockingHttp(options).Perform(*again);
    EXPECT_EQ(ToString(again->Result()), ToString(c.result)) << c.name << " (blocking)";
}

// The Trusted certificate appears twice and only the CA setting differs, which shows that the
// setting makes the difference. The other three keep the test CA set, so their refusal comes from
// the certificate itself.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpTlsTable,
    testing::Values(TlsCase{"test_ca_certificate_with_ca_setting", ServerCertificate::Trusted, true,
                            HttpResult::Success, ""},
                    TlsCase{"test_ca_certificate_without_ca_setting", ServerCertificate::Trusted,
                            false, HttpResult::ConnectionError, "local issuer"},
                    TlsCase{"untrusted_issuer", ServerCertificate::Untrusted, true,
                            HttpResult::ConnectionError, "local issuer"},
                    TlsCase{"expired", ServerCertificate::Expired, true,
                            HttpResult::ConnectionError, "expired"},
                    TlsCase{"wrong_host", ServerCertificate::WrongHost, true,
                            HttpResult::ConnectionError, "host name"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A CA file that cannot be loaded must end the request with an error that mentions the CA. Going
// on without the file would hide a wrong setting, so the server must see no request.
TEST(HttpTls, UnreadableCaFileFailsEveryRequest) {
    LoopbackServer server;
    HttpClientOptions options;
    options.caFile = "/nonexistent/museum-test-ca.pem";
    net::HttpClient client(options);
    auto request = client.Send(HttpRequest::Get(server.Url("/echo")));
    ASSERT_TRUE(nettest::PumpUntilDone(client, {request}));
    EXPECT_EQ(request->Result(), HttpResult::ConnectionError);
    EXPECT_NE(request->Error().find("CA"), std::string::npos) << request->Error();
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST(HttpTls, AsyncRequestUsesTheCaSetting) {
    LoopbackServer server(LoopbackServer::Options{true, ServerCertificate::Trusted});
    HttpClientOptions options;
    options.caFile = TestCa::Get().CaFile();
    net::AsyncRequest async(options);
    ASSERT_TRUE(async.Begin(*HttpRequest::Get(server.Url("/echo?via=async")), nullptr, 5.0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // AsyncRequest has no Pump: the loop only watches Done() until the transfer ends elsewhere,
    // and the deadline keeps a hanging transfer from blocking the test run.
    while (!async.Done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto response = async.TakeResponse();
    // Must stop the test when empty, because the lines below dereference the optional.
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->result, HttpResult::Success) << response->error;
    EXPECT_EQ(response->Text(), "GET via=async");
}

} // namespace
