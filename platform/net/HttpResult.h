#pragma once

#include <string_view>

namespace net {

// How a request ended. Every status of 400 and above is a protocol error; a time-out, a
// refused or broken connection, a refused certificate or a short body is a connection error;
// a body that could not be turned into what was asked for is a data-processing error.
enum class HttpResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

constexpr std::string_view ToString(HttpResult result) {
    switch (result) {
    case HttpResult::InProgress:
        return "in progress";
    case HttpResult::Success:
        return "success";
    case HttpResult::ConnectionError:
        return "connection error";
    case HttpResult::ProtocolError:
        return "protocol error";
    case HttpResult::DataProcessingError:
        return "data processing error";
    }
    return "unknown";
}

} // namespace net
