/*
 * Checks the general web client: how parameters are sent, how failures read in the reply text, and
 * which server certificates are accepted. Each request goes through the app's WebManager to a
 * loopback server, and frames run until the callback has stored its reply. Success and failure
 * arrive through that same callback, so the tests tell them apart by the text.
 */
#include "server/WebManager.h"

#include "platform/engine/ConsoleCapture.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using testsupport::LoopbackServer;
using testsupport::ServerCertificate;

class WebManagerTest : public servertest::ServerFixture {
protected:
    void SetUp() override {
        Configure(server_.Url(""));
        Start();
    }
    WebManager& Web() { return *AppManager::GetInstance()->GetWebManager(); }
    // Gives nullopt when no reply came within `wallSeconds`, a bound apart from the manager's own
    // time-out.
    std::optional<std::string> Request(const std::string& url, const WebManager::Parameters& p,
                                       const std::string& method, double wallSeconds = 5.0) {
        std::optional<std::string> reply;
        Web().Request(
            url, p, [&reply](const std::string& r) { reply = r; }, method);
        EXPECT_TRUE(RunUntil([&] { return reply.has_value(); }, wallSeconds)) << url;
        return reply;
    }
    LoopbackServer server_;
};

// The echo answers with the method, a space and the decoded query, so an empty query leaves "GET "
// with its trailing space. It lists the keys sorted, "lang" before "plate", while the logged
// address shows them as sent, "plate" first and the space as "%20".
TEST_F(WebManagerTest, AQueryGoesToTheAddressAndTheAddressIsLogged) {
    engine::ConsoleCapture console;
    EXPECT_EQ(Request(server_.Url("/echo"), {}, "GET"), "GET ");
    EXPECT_TRUE(console.Contains(server_.Url("/echo")));
    EXPECT_EQ(Request(server_.Url("/echo"), {{"plate", "Aves 1"}, {"lang", "pt"}}, "GET"),
              "GET lang=pt&plate=Aves 1");
    EXPECT_TRUE(console.Contains(server_.Url("/echo?plate=Aves%201&lang=pt")));
}

// The reply is not compared here; the server's record shows that "PUT" was sent as a POST with one
// form part.
TEST_F(WebManagerTest, AnyOtherMethodIsAMultipartPost) {
    Request(server_.Url("/echo"), {{"plate", "7"}}, "PUT");
    const testsupport::RecordedRequest seen = server_.LastRequest();
    EXPECT_EQ(seen.method, "POST");
    ASSERT_EQ(seen.parts.size(), 1u);
    EXPECT_EQ(seen.parts[0].name, "plate");
    EXPECT_EQ(seen.parts[0].content, "7");
}

TEST_F(WebManagerTest, FailuresReadAsTimeOutOrError) {
    EXPECT_EQ(Web().timeout, 10) << "the shipped time-out";
    // The shipped ten seconds would outlast the five that Request waits, so the time-out is cut to
    // one.
    Web().timeout = 1;
    EXPECT_EQ(Request(server_.Url("/stall-headers"), {}, "GET"), "timeOut");
    EXPECT_EQ(Request(server_.Url("/status/404"), {}, "GET"), "error: HTTP/1.1 404 Not Found");
    // An address that is not HTTP must also end in the callback with an error, rather than leave
    // the caller waiting.
    const auto refused = Request("ftp://127.0.0.1/plates", {}, "GET");
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->starts_with("error: ")) << *refused;
}

TEST_F(WebManagerTest, OnlyTrustedCertificatesForTheRightHostAreAccepted) {
    struct Case {
        const char* name;
        ServerCertificate certificate;
        bool accepted;
    };
    // Every case gets an HTTPS server of its own. The fixture's configuration names the test CA,
    // so the first case passes and the other three each break one condition: the dates, the host
    // name or the issuer.
    for (const Case& c : {Case{"trusted", ServerCertificate::Trusted, true},
                          Case{"expired", ServerCertificate::Expired, false},
                          Case{"wrong host", ServerCertificate::WrongHost, false},
                          Case{"untrusted", ServerCertificate::Untrusted, false}}) {
        LoopbackServer secure(LoopbackServer::Options{true, c.certificate});
        const auto reply = Request(secure.Url("/echo"), {}, "GET");
        // The assertion guards the dereferences below, which need a reply.
        ASSERT_TRUE(reply.has_value()) << c.name;
        if (c.accepted) {
            EXPECT_EQ(*reply, "GET ") << c.name;
        } else {
            EXPECT_TRUE(reply->starts_with("error: ")) << c.name << ": " << *reply;
        }
    }
}

} // namespace
