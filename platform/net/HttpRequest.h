#pragma once

#include "platform/engine/FrameTask.h"
#include "platform/net/HttpMethod.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/MultipartForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    // The body goes to `file` rather than to memory. With `resumeAt` above 0 only the bytes
    // from there on are asked for: a 206 reply that starts there is written after the file's
    // first `resumeAt` bytes, and any other 2xx reply rewrites the file from its start. An
    // error status keeps its (bounded) body in memory and leaves the file alone; a request
    // that fails part way leaves the bytes it wrote.
    HttpRequest& SaveBodyTo(std::string file, std::int64_t resumeAt = 0);

    HttpMethod Method() const { return method_; }
    const std::string& Url() const { return url_; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    const std::string& Body() const { return body_; }
    const MultipartForm& Form() const { return form_; }
    double Timeout() const { return timeoutSeconds_; }
    BodyKind Kind() const { return kind_; }
    const std::string& BodyFile() const { return bodyFile_; }
    std::int64_t ResumeAt() const { return resumeAt_; }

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
    // The final reply's status and headers are known once its body has begun, before the
    // request is done (0 and none until then).
    bool HeadersKnown() const { return headersKnown_; }
    long HeaderStatus() const { return headerStatus_; }
    std::string Header(std::string_view name) const;

    // Used by the clients that run the request.
    void UpdateProgress(std::int64_t bytesReceived, std::int64_t contentLength);
    void UpdateHeaders(long status, std::vector<std::pair<std::string, std::string>> headers);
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
    std::string bodyFile_;
    std::int64_t resumeAt_ = 0;

    bool done_ = false;
    bool headersKnown_ = false;
    long headerStatus_ = 0;
    std::vector<std::pair<std::string, std::string>> earlyHeaders_;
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
