#include "server/InternetManager.h"

#include "core/AppManager.h"
#include "platform/engine/Engine.h"
#include "server/NetworkService.h"
#include "server/ServerConfig.h"

#include <chrono>
#include <thread>

std::string InternetManager::pingAddress() {
    return ServerConfig::Get().ping_address;
}

std::string InternetManager::urlTest() {
    return ServerConfig::Get().OnlinePage();
}

InternetManager::InternetStatus InternetManager::CheckStatus() {
    if (GetEngine().GetDevice().GetReachability() == device::Reachability::NotReachable) {
        return InternetStatus::NotAvailable;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    // The ping gives up a little before the half second, so that its thread has ended by the
    // time the answer is read and the caller is never held longer than that.
    ping = std::async(std::launch::async,
                      [address = pingAddress()] { return net::Ping::Send(address, 0.45); });
    std::this_thread::sleep_until(until);
    const bool finished = ping->wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                          ping->get().finished;
    ping.reset();
    return finished ? InternetStatus::Available : InternetStatus::NotAvailable;
}

void InternetManager::HasConnection(std::function<void(bool)> feedbackConnection) {
    InternetManager* manager = AppManager::GetInstance()->GetInternetManager();
    if (manager == nullptr) {
        // A root that makes no connectivity check: nothing can be reached.
        if (feedbackConnection) {
            feedbackConnection(false);
        }
        return;
    }
    manager->StartTask(manager->HasConnectionCo(std::move(feedbackConnection)));
}

engine::FrameTask InternetManager::HasConnectionCo(std::function<void(bool)> feedbackConnection) {
    auto request = net::HttpRequest::Get(urlTest());
    request->SetTimeout(kPageTimeoutSeconds);
    co_await NetworkService::Get().Send(request);
    if (feedbackConnection) {
        feedbackConnection(request->Result() == net::HttpResult::Success);
    }
}
