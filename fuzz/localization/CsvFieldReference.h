#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The expression the table's fields were first defined by, run with only named groups
// capturing; each match is one field, the text of its group "x".
inline constexpr std::string_view kCsvFieldPattern =
    R"re((((?<x>(?=[,\r\n]+))|"(?<x>([^"]|"")+)"|(?<x>[^,\r\n]+)),?))re";

// The fields of one line as that expression finds them, matched by PCRE2; none when the match
// outgrows PCRE2's limits, where the expression gives no answer to compare with.
std::optional<std::vector<std::string>> ReferenceCsvFields(std::string_view line);

} // namespace fuzzing
