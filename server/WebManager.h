#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/net/HttpRequest.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Sends one plain request to any full address and hands the callback one text: the reply
// body, "timeOut", or "error: " and the HTTP client's error text. Requests may overlap; each
// is a frame task of its own.
class WebManager : public engine::ComponentOf<WebManager> {
public:
    static constexpr std::string_view kTypeName = "WebManager";
    static void Describe(engine::TypeBuilder<WebManager>& t) {
        t.Field("timeout", &WebManager::timeout);
    }

    using Parameters = std::vector<std::pair<std::string, std::string>>;
    using Feedback = std::function<void(const std::string& response)>;

    int timeout = 10; // seconds

    // "GET" (exactly) sends a query; any other method sends a multipart POST.
    void Request(const std::string& urlEndpoint, const Parameters& parameters, Feedback feedback,
                 const std::string& httpMethod);

    static std::shared_ptr<net::HttpRequest> BuildRequest(const std::string& urlEndpoint,
                                                          const std::string& httpMethod,
                                                          const Parameters& parameters);
    static std::string ReplyText(const net::HttpRequest& request);

private:
    engine::FrameTask RequestCo(std::string urlEndpoint, std::string httpMethod,
                                Parameters parameters, Feedback feedback);
};
