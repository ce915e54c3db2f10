#pragma once

#include <map>
#include <set>
#include <string>

namespace files::detail {

// The part files of unfinished downloads that a later attempt may continue: the validator (a
// strong ETag or a Last-Modified date) each one's bytes were served under, and the parts whose
// last attempt added to them.
struct PartRecords {
    std::map<std::string, std::string> validators;
    std::set<std::string> added;
};

} // namespace files::detail
