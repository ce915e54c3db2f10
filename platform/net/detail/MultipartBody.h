#pragma once

#include "platform/net/MultipartForm.h"

#include <string>

namespace net::detail {

// A form encoded as a multipart/form-data body, for a backend that sends the bytes itself.
struct MultipartBody {
    std::string contentType; // "multipart/form-data; boundary=..."
    std::string bytes;

    // The boundary is one that occurs in none of the parts.
    static MultipartBody Encode(const MultipartForm& form);
};

} // namespace net::detail
