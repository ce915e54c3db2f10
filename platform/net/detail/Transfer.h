#pragma once

#include "platform/base/Result.h"
#include "platform/net/HttpClientOptions.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <atomic>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct x509_st X509;

namespace net::detail {

// Makes sure libcurl's process-wide set-up has run, once, before any handle is made.
void EnsureCurlReady();

// The extra trusted CA certificates of a client, read once from its CA file. A file that
// cannot be read leaves `error` set, and every request of that client then fails rather than
// quietly trusting less or more than asked.
class Trust {
public:
    static std::shared_ptr<const Trust> From(const HttpClientOptions& options);
    Trust() = default;
    Trust(const Trust&) = delete;
    Trust& operator=(const Trust&) = delete;
    ~Trust();

    bool HasExtra() const { return !certificates_.empty(); }
    const std::string& Error() const { return error_; }
    // Adds the certificates to an OpenSSL context's store, beside the system ones.
    void AddTo(void* sslContext) const;

private:
    std::vector<X509*> certificates_;
    std::string error_;
};

// One libcurl easy handle set up from a request, with the buffers its callbacks fill. The
// setup copies everything it needs, so the request itself is never touched by the thread
// that runs the transfer. Progress is published through atomics; everything else is read
// only by the thread running the transfer, until Finish hands out the response.
class Transfer {
public:
    static base::Result<std::unique_ptr<Transfer>> Create(const HttpRequest& request,
                                                          const HttpClientOptions& options,
                                                          std::shared_ptr<const Trust> trust);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    CURL* Easy() const { return easy_; }
    // Builds the response from the outcome of the transfer, decoding the body if asked to.
    HttpResponse Finish(CURLcode code);

    std::atomic<std::int64_t> bytesReceived{0};
    std::atomic<std::int64_t> contentLength{-1};
    // Raised once the final reply's body has begun; its status and headers can then be taken.
    std::atomic<bool> headersReady{false};
    void TakeHeaders(long& status, std::vector<std::pair<std::string, std::string>>& headers);

    // A response that never reached the network.
    static HttpResponse Failure(HttpResult result, std::string error);
    // The response for a request that Create refused, with the kind its error calls for.
    static HttpResponse SetupFailure(const std::string& error);

private:
    Transfer() = default;
    // The handle's address, limits, certificate checks, callbacks and headers.
    void SetOptions(const HttpRequest& request, const HttpClientOptions& options);
    void SetMethod(const HttpRequest& request);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static CURLcode OnSslContext(CURL* easy, void* sslContext, void* self);
    // Decides, at the first body byte, whether the body goes to the file; false to refuse it.
    bool BeginBody();
    bool WriteToFile(const char* data, std::size_t bytes);
    // Opens the body file for a reply that starts at `start`; false with storageError_ set.
    bool OpenBodyFile(std::int64_t start);
    void CloseBodyFile();

    enum class Sink { Undecided, Memory, File };

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    curl_mime* mime_ = nullptr;
    std::shared_ptr<const Trust> trust_;
    HttpMethod method_ = HttpMethod::Get;
    HttpRequest::BodyKind kind_ = HttpRequest::BodyKind::Bytes;
    std::string url_;
    std::string body_;
    std::int64_t maxBodyBytes_ = 0;
    std::int64_t maxFileBodyBytes_ = 0;
    bool bodyTooLarge_ = false;
    std::string bodyFile_;
    std::int64_t resumeAt_ = 0;
    std::string rangeText_;
    Sink sink_ = Sink::Undecided;
    int fd_ = -1;
    std::int64_t bodyStart_ = -1;
    std::int64_t fileBytes_ = 0; // written by this reply
    std::string storageError_;
    std::string rangeError_;
    std::mutex publishMutex_;
    long publishedStatus_ = 0;
    std::vector<std::pair<std::string, std::string>> publishedHeaders_;
    std::string statusLine_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::vector<std::uint8_t> responseBody_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace net::detail
