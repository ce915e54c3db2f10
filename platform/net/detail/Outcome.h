#pragma once

#include "platform/net/HttpMethod.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace net::detail {

// What every backend says the same way: which requests may not go out, and what a
// response that arrived whole means.

// The error text for a request header that could smuggle in more lines or is no header at
// all; empty when every header may go.
std::string RefusedHeader(const HttpRequest& request);

// A response that never reached the network.
HttpResponse Failure(HttpResult result, std::string error);
// The response for a request that could not be set up, with the kind its error calls for.
HttpResponse SetupFailure(const std::string& error);

// Completes a response whose transfer ended without a transport error (status, status line,
// headers, counts already set): error statuses, bodies shorter or longer than declared, and
// the body turned into what the request asked for. `declaredLengthHolds` is false where the
// declared length counts other bytes than the body's (a body the browser has uncompressed).
void Conclude(HttpResponse& response, HttpMethod method, HttpRequest::BodyKind kind,
              std::vector<std::uint8_t> body, bool declaredLengthHolds = true);

} // namespace net::detail
