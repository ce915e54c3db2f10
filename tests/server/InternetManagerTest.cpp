/*
 * Checks how the app decides whether it is online, and which network objects exist after start-up.
 * HasConnection is asynchronous and needs frames to deliver its answer, while CheckStatus answers
 * in the call itself. The tests switch the configured base or the device's reachability on a
 * running app and ask again.
 */
#include "server/InternetManager.h"

#include "server/Database.h"
#include "server/WebManager.h"
#include "tests/server/ApiServer.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class InternetManagerTest : public servertest::ServerFixture {
protected:
    std::optional<bool> HasConnection() {
        std::optional<bool> online;
        InternetManager::HasConnection([&online](bool value) { online = value; });
        EXPECT_TRUE(RunUntil([&] { return online.has_value(); }));
        return online;
    }
    servertest::ApiServer api_;
    // A server that is reachable but answers the connectivity page with an error status.
    testsupport::LoopbackServer withoutPage_;
};

// The WebManager object is absent until GetWebManager is first called; that call creates it under
// the root, and a second call returns the same instance.
TEST_F(InternetManagerTest, StartUpMakesTheClientsButNotTheWebManager) {
    Start();
    engine::SceneObject& root = AppManager::GetInstance()->Object();
    ASSERT_NE(root.FindChild("Database"), nullptr);
    EXPECT_TRUE(root.FindChild("Database")->GetComponent<Database>()->wasInitialized);
    EXPECT_NE(root.FindChild("InternetManager"), nullptr);
    EXPECT_EQ(root.FindChild("WebManager"), nullptr);
    WebManager* web = AppManager::GetInstance()->GetWebManager();
    EXPECT_EQ(root.FindChild("WebManager")->GetComponent<WebManager>(), web);
    EXPECT_EQ(AppManager::GetInstance()->GetWebManager(), web);
}

// Reaching a server is not enough: the same check is true for a served page, and false both for an
// error status and for a refused connection.
TEST_F(InternetManagerTest, ThePageCountsOnlyWhenItComesBackWithoutError) {
    Configure(api_.Base());
    Start();
    EXPECT_EQ(InternetManager::urlTest(), api_.Base() + "/online.html");
    EXPECT_EQ(HasConnection(), true);
    Configure(withoutPage_.Url(""));
    EXPECT_EQ(HasConnection(), false) << "an error status";
    Configure("http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()));
    EXPECT_EQ(HasConnection(), false) << "nothing listening";
}

TEST_F(InternetManagerTest, CheckStatusNeedsANetworkAndAPingReply) {
    Start();
    InternetManager& internet = *AppManager::GetInstance()->GetInternetManager();
    // Without a network the answer is NotAvailable whatever a ping would say, so this case needs
    // no ping address.
    device_.SetReachability(device::Reachability::NotReachable);
    EXPECT_EQ(internet.CheckStatus(), InternetManager::InternetStatus::NotAvailable);
    device_.SetReachability(device::Reachability::ViaLocalArea);
    // Changing a copy of the current configuration keeps its other settings as they were.
    ServerConfig config = ServerConfig::Get();
    config.ping_address = "127.0.0.1";
    ServerConfig::Set(config);
    // Whether this system lets an unprivileged process ping decides the answer.
    const bool pingable = net::Ping::Send("127.0.0.1", 0.45).finished;
    EXPECT_EQ(internet.CheckStatus(), pingable ? InternetManager::InternetStatus::Available
                                               : InternetManager::InternetStatus::NotAvailable);
}

} // namespace
