#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/net/Ping.h"

#include <functional>
#include <future>
#include <optional>
#include <string>

// Answers whether the device is online: a quick reachability-and-ping test that blocks its
// caller for half a second, or a fetch of the app server's small connectivity page.
class InternetManager : public engine::ComponentOf<InternetManager> {
public:
    static constexpr std::string_view kTypeName = "InternetManager";

    enum class InternetStatus : std::int32_t { NotAvailable = 0, Checking = 1, Available = 2 };

    // How long the ping may take, and how long the connectivity page may take.
    static constexpr double kPingWaitSeconds = 0.5;
    static constexpr double kPageTimeoutSeconds = 5.0;

    void Init() {}
    InternetStatus CheckStatus();
    // Starts the page fetch on the root's internet manager; the callback later gets true when
    // the page came back without any error.
    static void HasConnection(std::function<void(bool)> feedbackConnection);

    static std::string pingAddress();
    static std::string urlTest();

private:
    engine::FrameTask HasConnectionCo(std::function<void(bool)> feedbackConnection);
    std::optional<std::future<net::PingResult>> ping;
};
