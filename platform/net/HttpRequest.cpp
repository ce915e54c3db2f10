/*
 * Builds requests and holds what a client reports about them. The factories fix method, URL and
 * body kind, and the chained setters fill in the rest before sending. While the request runs,
 * UpdateProgress and UpdateHeaders store interim values; Complete then replaces them with the
 * final response and sets done_, which switches Header and DownloadProgress to their final
 * answers.
 */
#include "platform/net/HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {

// Answers the first match in the order given; an absent header and one with an empty value both
// give an empty string.
std::string FindHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                       std::string_view name) {
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // std::tolower is undefined for negative values other than EOF, so a char above
                   // 0x7F has to become unsigned first.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [key, value] : headers) {
        if (same(key, name)) {
            return value;
        }
    }
    return {};
}

} // namespace

std::string HttpResponse::Header(std::string_view name) const {
    return FindHeader(headers, name);
}

std::string HttpRequest::Header(std::string_view name) const {
    return FindHeader(done_ ? response_.headers : earlyHeaders_, name);
}

HttpRequest::HttpRequest(HttpMethod method, std::string url, BodyKind kind)
    : method_(method), url_(std::move(url)), kind_(kind) {}

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
    return std::make_shared<HttpRequest>(HttpMethod::Get, std::move(url), BodyKind::Bytes);
}

std::shared_ptr<HttpRequest> HttpRequest::Head(std::string url) {
    return std::make_shared<HttpRequest>(HttpMethod::Head, std::move(url), BodyKind::Bytes);
}

std::shared_ptr<HttpRequest> HttpRequest::Put(std::string url, std::string body,
                                              std::string contentType) {
    auto request = std::make_shared<HttpRequest>(HttpMethod::Put, std::move(url), BodyKind::Bytes);
    request->body_ = std::move(body);
    if (!contentType.empty()) {
        request->SetHeader("Content-Type", std::move(contentType));
    }
    return request;
}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, MultipartForm form) {
    auto request = std::make_shared<HttpRequest>(HttpMethod::Post, std::move(url), BodyKind::Bytes);
    request->form_ = std::move(form);
    return request;
}

std::shared_ptr<HttpRequest> HttpRequest::GetTexture(std::string url) {
    return std::make_shared<HttpRequest>(HttpMethod::Get, std::move(url), BodyKind::Texture);
}

std::shared_ptr<HttpRequest> HttpRequest::GetAudio(std::string url) {
    return std::make_shared<HttpRequest>(HttpMethod::Get, std::move(url), BodyKind::Audio);
}

HttpRequest& HttpRequest::SetHeader(std::string name, std::string value) {
    // Appends without looking for an earlier header of that name, so setting one twice keeps both
    // entries.
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpRequest& HttpRequest::SetTimeout(double seconds) {
    // A negative time becomes 0, which means no limit.
    timeoutSeconds_ = std::max(0.0, seconds);
    return *this;
}

HttpRequest& HttpRequest::SaveBodyTo(std::string file, std::int64_t resumeAt) {
    bodyFile_ = std::move(file);
    resumeAt_ = std::max<std::int64_t>(0, resumeAt);
    return *this;
}

double HttpRequest::DownloadProgress() const {
    if (done_) {
        return 1.0;
    }
    // Covers the -1 of an unknown length as well as a declared 0, which would otherwise be divided
    // by.
    if (contentLength_ <= 0) {
        return 0.0;
    }
    // 50 of 200 bytes give 0.25; more bytes than declared stay at 1.
    return std::clamp(static_cast<double>(bytesReceived_) / static_cast<double>(contentLength_),
                      0.0, 1.0);
}

void HttpRequest::UpdateProgress(std::int64_t bytesReceived, std::int64_t contentLength) {
    bytesReceived_ = bytesReceived;
    contentLength_ = contentLength;
}

void HttpRequest::UpdateHeaders(long status,
                                std::vector<std::pair<std::string, std::string>> headers) {
    headerStatus_ = status;
    earlyHeaders_ = std::move(headers);
    headersKnown_ = true;
}

void HttpRequest::Complete(HttpResponse response) {
    bytesReceived_ = response.bytesReceived;
    contentLength_ = response.contentLength;
    response_ = std::move(response);
    headerStatus_ = response_.status;
    // A status of 0 means that no reply arrived, so such a request ends with its headers unknown.
    headersKnown_ = response_.status != 0;
    earlyHeaders_.clear();
    done_ = true;
}

} // namespace net
