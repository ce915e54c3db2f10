/*
 * Judges requests and responses by rules that do not depend on how the bytes travelled.
 * RefusedHeader and SetupFailure share one text, so that the kind of a failure can be read back
 * from its message. Conclude takes a response that ended without a transport error through status,
 * length and decoding, in that order, and stops at the first that fails.
 */
#include "platform/net/detail/Outcome.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/ImageDecoder.h"

#include <string_view>

namespace net::detail {

namespace {

constexpr std::string_view kMalformedHeader = "Malformed request header";

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string RefusedHeader(const HttpRequest& request) {
    for (const auto& [name, value] : request.Headers()) {
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
            name.find(':') != std::string::npos) {
            return std::string(kMalformedHeader);
        }
    }
    return {};
}

HttpResponse Failure(HttpResult result, std::string error) {
    HttpResponse response;
    response.result = result;
    response.error = std::move(error);
    return response;
}

HttpResponse SetupFailure(const std::string& error) {
    // A header that could smuggle in more lines is the caller's data at fault, not the network.
    const bool badData = error.starts_with(kMalformedHeader);
    return Failure(badData ? HttpResult::DataProcessingError : HttpResult::ConnectionError, error);
}

void Conclude(HttpResponse& response, HttpMethod method, HttpRequest::BodyKind kind,
              std::vector<std::uint8_t> body, bool declaredLengthHolds) {
    const long status = response.status;
    // The body of an error reply is kept for the caller but not decoded. A 404 without a status
    // line gets the text "HTTP 404".
    if (status >= 400) {
        response.result = HttpResult::ProtocolError;
        response.error =
            response.statusLine.empty() ? "HTTP " + std::to_string(status) : response.statusLine;
        response.body = std::move(body);
        return;
    }
    // A negative length means no usable one was declared. HEAD, 204 and 304 replies carry no body,
    // so a declared length proves nothing there. With 500 bytes declared and 300 received, the
    // body is dropped rather than passed on short.
    if (declaredLengthHolds && method != HttpMethod::Head && response.contentLength >= 0 &&
        status != 204 && status != 304 && response.bytesReceived != response.contentLength) {
        response.result = HttpResult::ConnectionError;
        response.error = "Response body length differs from its Content-Length";
        return;
    }
    // The decoders below read the body from the response, so it is moved in first; if decoding
    // fails it stays there beside the error.
    response.body = std::move(body);
    response.result = HttpResult::Success;

    if (kind == HttpRequest::BodyKind::Texture) {
        auto image = media::ImageDecoder::Decode(response.body);
        if (!image) {
            response.result = HttpResult::DataProcessingError;
            response.error = "Texture could not be decoded: " + image.Error();
        } else {
            response.texture = std::move(image).Value();
        }
    } else if (kind == HttpRequest::BodyKind::Audio) {
        auto clip = media::AudioDecoder::DecodeOggVorbis(response.body);
        if (!clip) {
            response.result = HttpResult::DataProcessingError;
            response.error = "Audio could not be decoded: " + clip.Error();
        } else {
            response.audio = std::move(clip).Value();
        }
    }
}

} // namespace net::detail
