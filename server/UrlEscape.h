#pragma once

#include <string>
#include <string_view>

// Percent-encoding of UTF-8 bytes for addresses and form values. Letters, digits and "-_.~"
// stay as they are; every other byte becomes "%XX".
namespace UrlEscape {

// Query form: a space becomes "%20".
std::string Encode(std::string_view text);
// Form-value form: a space becomes "+".
std::string EscapeFormValue(std::string_view text);
// Undoes either form: "+" is a space and "%XX" its byte; a "%" not followed by two hex
// digits stays as it is.
std::string Unescape(std::string_view text);

} // namespace UrlEscape
