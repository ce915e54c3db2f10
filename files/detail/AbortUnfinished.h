#pragma once

#include "platform/base/Ref.h"
#include "platform/net/HttpRequest.h"
#include "server/NetworkService.h"

#include <memory>

namespace files::detail {

// Abandons a request that is still running when its frame task ends or is destroyed, so that
// a cancelled or stalled transfer does not stay open in the client.
class AbortUnfinished {
public:
    explicit AbortUnfinished(std::shared_ptr<net::HttpRequest> request)
        : request_(std::move(request)), network_(&NetworkService::Get()) {}
    AbortUnfinished(const AbortUnfinished&) = delete;
    AbortUnfinished& operator=(const AbortUnfinished&) = delete;
    ~AbortUnfinished() {
        if (request_ && !request_->Done() && network_) {
            network_->Abort(request_);
        }
    }

    // A request that has not ended, or ended without success.
    static bool Failed(const net::HttpRequest& request) {
        return !request.Done() || request.Result() != net::HttpResult::Success;
    }

private:
    std::shared_ptr<net::HttpRequest> request_;
    base::Ref<NetworkService> network_;
};

} // namespace files::detail
