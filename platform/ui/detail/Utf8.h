#pragma once

#include <string>
#include <string_view>

namespace ui::detail {

// Decodes UTF-8; each byte that does not start a valid, shortest-form sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t ch);
std::string EncodeUtf8(std::u32string_view text);

} // namespace ui::detail
