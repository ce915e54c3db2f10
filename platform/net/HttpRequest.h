#pragma once

#include "platform/engine/FrameTask.h"
#include "platform/net/HttpMethod.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/MultipartForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net {

// One HTTP request and, once done, its response. It belongs to the thread that made it: a
// client fills its progress and its response on that thread only (HttpClient in Pump, the
// blocking form before it returns), so reading it needs no lock.
class HttpRequest {
public:
    // What the body is turned into once it has arrived.
    enum class BodyKind { Bytes, Texture, Audio };

    static std::shared_ptr<HttpRequest> Get(std::string url);
    static std::shared_ptr<HttpRequest> Head(std::string url);
    static std::shared_ptr<HttpRequest> Put(std::string url, std::string body,
                                            std::string contentType);
    static std::shared_ptr<HttpRequest> Post(std::string url, MultipartForm form);
    // A GET whose body is decoded into `Response().texture` (PNG or JPEG).
    static std::shared_ptr<HttpRequest> GetTexture(std::string url);
    // A GET whose body is decoded into `Response().audio` (Ogg Vorbis).
    static std::shared_ptr<HttpRequest> GetAudio(std::string url);

    // --- set up before the request is sent
    HttpRequest& SetHeader(std::string name, std::string value);
    // The whole request, connection included, may take at most this long; 0 is no limit.
    HttpRequest& SetTimeout(double seconds);

    HttpMethod Method() const { return method_; }
    const std::string& Url() const { return url_; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    const std::string& Body() const { return body_; }
    const MultipartForm& Form() const { return form_; }
    double Timeout() const { return timeoutSeconds_; }
    BodyKind Kind() const { return kind_; }

    // --- progress and outcome
    bool Done() const { return done_; }
    HttpResult Result() const { return response_.result; }
    long Status() const { return response_.status; }
    const std::string& Error() const { return response_.error; }
    const std::vector<std::uint8_t>& Bytes() const { return response_.body; }
    std::string Text() const { return response_.Text(); }
    // Body bytes received so far, and the declared length (-1 while unknown or absent).
    std::int64_t BytesReceived() const { return bytesReceived_; }
    std::int64_t ContentLength() const { return contentLength_; }
    // Received over declared length, in [0, 1]; 0 while the length is unknown, 1 once done.
    double DownloadProgress() const;
    const HttpResponse& Response() const { return response_; }

    // Used by the clients that run the request.
    void UpdateProgress(std::int64_t bytesReceived, std::int64_t contentLength);
    void Complete(HttpResponse response);

    HttpRequest(HttpMethod method, std::string url, BodyKind kind);

private:
    HttpMethod method_;
    std::string url_;
    BodyKind kind_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    MultipartForm form_;
    double timeoutSeconds_ = 0.0;

    bool done_ = false;
    std::int64_t bytesReceived_ = 0;
    std::int64_t contentLength_ = -1;
    HttpResponse response_;
};

// Lets a frame task wait for a request: `co_await request` goes on in the first frame in which
// the request is done, and yields the request. The task can be stopped while it waits. The
// request is yielded as shared, so that `auto r = co_await client.Send(...)` keeps it alive.
struct HttpRequestAwaiter : engine::WaitUntil {
    std::shared_ptr<HttpRequest> request;
    explicit HttpRequestAwaiter(std::shared_ptr<HttpRequest> r)
        : engine::WaitUntil([raw = r.get()] { return raw->Done(); }), request(std::move(r)) {}
    std::shared_ptr<HttpRequest> await_resume() const noexcept { return request; }
};

inline HttpRequestAwaiter operator co_await(std::shared_ptr<HttpRequest> request) {
    return HttpRequestAwaiter(std::move(request));
}

} // namespace net
