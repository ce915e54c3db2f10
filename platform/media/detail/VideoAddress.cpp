/*
 * Turns a file address into a path by cutting off the scheme; the rest is taken literally, without
 * percent-decoding.
 */
#include "platform/media/detail/VideoAddress.h"

#include <string>

namespace media::detail {

base::Result<std::filesystem::path> PathFromAddress(std::string_view address) {
    constexpr std::string_view kScheme = "file://";
    if (!address.starts_with(kScheme) || address.size() == kScheme.size()) {
        return base::Result<std::filesystem::path>::Fail("not a local file address: \"" +
                                                         std::string(address) + "\"");
    }
    return std::filesystem::path(address.substr(kScheme.size()));
}

} // namespace media::detail
