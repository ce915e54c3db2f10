/*
 * Performs a request with curl on the calling thread and completes it with the response, or with a
 * setup failure when no transfer can be made.
 */
#include "platform/net/BlockingHttp.h"

#include "platform/net/detail/Transfer.h"

namespace net {

BlockingHttp::BlockingHttp(HttpClientOptions options)
    : options_(std::move(options)), trust_(detail::Trust::From(options_)) {
    detail::EnsureCurlReady();
}

const HttpResponse& BlockingHttp::Perform(HttpRequest& request) const {
    // Each call makes its own transfer; concurrent calls share only options_ and trust_.
    auto made = detail::Transfer::Create(request, options_, trust_);
    if (!made) {
        request.Complete(detail::Transfer::SetupFailure(made.ErrorText()));
        return request.Response();
    }
    detail::Transfer& transfer = *made.Value();
    const CURLcode code = curl_easy_perform(transfer.Easy());
    request.Complete(transfer.Finish(code));
    return request.Response();
}

} // namespace net
