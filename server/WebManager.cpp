/*
 * Sends each request in a frame task of its own, with no queue, and passes the reply to the
 * callback as one text. The network service does the sending; this code builds the request and
 * words the outcome.
 */
#include "server/WebManager.h"

#include "platform/engine/Console.h"
#include "server/NetworkService.h"
#include "server/UrlEscape.h"

void WebManager::Request(const std::string& urlEndpoint, const Parameters& parameters,
                         Feedback feedback, const std::string& httpMethod) {
    StartTask(RequestCo(urlEndpoint, httpMethod, parameters, std::move(feedback)));
}

std::shared_ptr<net::HttpRequest> WebManager::BuildRequest(const std::string& urlEndpoint,
                                                           const std::string& httpMethod,
                                                           const Parameters& parameters) {
    if (httpMethod == "GET") {
        std::string url = urlEndpoint;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // The first parameter follows "?", the rest "&": a=1 and b="c d" add "?a=1&b=c%20d" to
            // the endpoint.
            url += i == 0 ? "?" : "&";
            url += UrlEscape::Encode(parameters[i].first) + "=" +
                   UrlEscape::Encode(parameters[i].second);
        }
        return net::HttpRequest::Get(url);
    }
    // Methods other than "GET" all end up as a multipart POST.
    net::MultipartForm form;
    for (const auto& [key, value] : parameters) {
        form.AddField(key, value);
    }
    return net::HttpRequest::Post(urlEndpoint, std::move(form));
}

std::string WebManager::ReplyText(const net::HttpRequest& request) {
    // Tested first, so a timeout gets its own fixed word and not the general error prefix.
    if (request.Error().find("Request timeout") != std::string::npos) {
        return "timeOut";
    }
    if (request.Result() != net::HttpResult::Success) {
        return "error: " + request.Error();
    }
    return request.Text();
}

// Takes its arguments by value because the task outlives the call to Request, whose references may
// be gone after the wait.
engine::FrameTask WebManager::RequestCo(std::string urlEndpoint, std::string httpMethod,
                                        Parameters parameters, Feedback feedback) {
    std::shared_ptr<net::HttpRequest> request = BuildRequest(urlEndpoint, httpMethod, parameters);
    engine::Console::Log(request->Url());
    request->SetTimeout(timeout);
    co_await NetworkService::Get().Send(request);
    if (feedback) {
        feedback(ReplyText(*request));
    }
}
