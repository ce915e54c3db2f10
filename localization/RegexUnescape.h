#pragma once

#include <string>
#include <string_view>

namespace Lib {

// The regular-expression unescape rules on UTF-8 text: \n \t \r \f \v \a \e \b, \xHH, \uHHHH
// (a surrogate pair joins into one character), one to three octal digits (the low eight bits
// of their value), \cX for the control character of X, and a backslash before any character
// that is not a letter, digit or underscore gives that character. An escape outside these
// rules, and a backslash at the very end, stays as written.
std::string RegexUnescape(std::string_view text);

// The UTF-8 bytes of a character; surrogates and values past U+10FFFF give U+FFFD.
void AppendUtf8(std::string& out, char32_t ch);

} // namespace Lib
