#pragma once

#include <string_view>

namespace net {

// How a request ended. Every status of 400 and above is a protocol error; a time-out, a
// refused or broken connection, a refused certificate, a short body or one beyond the
// client's bound is a connection error; a body that could not be turned into what was asked
// for is a data-processing error; a body that could not be written to its file is a storage
// error (the network did its part), whose text is the system's reason.
enum class HttpResult {
    InProgress,
    Success,
    ConnectionError,
    ProtocolError,
    DataProcessingError,
    StorageError
};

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
    case HttpResult::StorageError:
        return "storage error";
    }
    return "unknown";
}

} // namespace net
