#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// The reader of the server's answer to the translation check, and the form-value escapes.
int ServerReplyInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
