/*
 * Gives one state of a file its HTTP validators, an entity tag and a modification date, and judges
 * a request's conditional headers against them. The constructor derives both from the inode, size
 * and modification time, and decides whether the tag is strong. Preconditions and RangeHolds then
 * compare header text with them, through MatchesAny for tags and ParseDate for dates. Dates are
 * compared in whole seconds, as HTTP dates carry nothing finer.
 */
#include "tools/contentserver/FileVersion.h"

#include "platform/base/Text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace contentserver {

namespace {

// Indexed by tm_wday, so Sunday must stay first. Fixed English names keep the dates independent of
// the locale.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <std::size_t N> bool Known(const std::array<const char*, N>& names, const char* name) {
    for (const char* known : names) {
        if (std::strcmp(known, name) == 0) {
            return true;
        }
    }
    return false;
}

// The index counts from 0 as tm_mon does; -1 marks an unknown name, which ParseDate refuses.
int Month(const char* name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (std::strcmp(kMonths[i], name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The entity tags of a comma-separated list, as written; "*" stays "*".
std::vector<std::string_view> Tags(std::string_view list) {
    // The views point into the caller's text, which must outlive them. Empty items, as in "a,,b",
    // are dropped.
    std::vector<std::string_view> tags;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view tag = base::TrimSpace(list.substr(0, comma));
        if (!tag.empty()) {
            tags.push_back(tag);
        }
        if (comma == std::string_view::npos) {
            return tags;
        }
        list.remove_prefix(comma + 1);
    }
}

} // namespace

// The tag is strong only once the file has been unchanged for a full second, because a later write
// within the same clock tick could leave the time, and so the tag, the same. Modified at 100.5 s,
// it is weak at 101.4 and strong from 101.5. A modification time in the future also gives a weak
// tag.
FileVersion::FileVersion(std::uint64_t inode, std::uint64_t size, std::timespec modified,
                         std::timespec now)
    : lastModified_(FormatDate(modified.tv_sec)), modified_(modified.tv_sec),
      strong_(now.tv_sec - modified.tv_sec > 1 ||
              (now.tv_sec - modified.tv_sec == 1 && now.tv_nsec >= modified.tv_nsec)) {
    // With 64-bit fields the longest tag takes 71 characters and the terminator, so it fits.
    char tag[80];
    std::snprintf(tag, sizeof tag, "%s\"%llx-%llx-%llx.%lx\"", strong_ ? "" : "W/",
                  static_cast<unsigned long long>(inode), static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified.tv_sec),
                  static_cast<unsigned long>(modified.tv_nsec));
    etag_ = tag;
}

bool FileVersion::MatchesAny(const std::string& list, bool strong) const {
    // Drops the "W/" so that weak comparison looks at the quoted part alone.
    const std::string_view own =
        strong_ ? std::string_view(etag_) : std::string_view(etag_).substr(2);
    for (std::string_view tag : Tags(list)) {
        if (tag == "*") {
            return true;
        }
        const bool weak = tag.starts_with("W/");
        // Strong comparison needs both sides strong, so a file with a weak tag can match only "*"
        // here.
        if (strong && (weak || !strong_)) {
            continue;
        }
        if ((weak ? tag.substr(2) : tag) == own) {
            return true;
        }
    }
    return false;
}

// The order matters: If-Match and If-Unmodified-Since can fail the request before the other two
// are looked at. In each pair the tag header wins, and the date header is ignored when both are
// given. A date that can't be read counts as absent.
FileVersion::Answer FileVersion::Preconditions(const std::string& ifMatch,
                                               const std::string& ifUnmodifiedSince,
                                               const std::string& ifNoneMatch,
                                               const std::string& ifModifiedSince) const {
    if (!ifMatch.empty()) {
        if (!MatchesAny(ifMatch, true)) {
            return Answer::Failed;
        }
    } else if (!ifUnmodifiedSince.empty()) {
        const std::optional<std::time_t> date = ParseDate(ifUnmodifiedSince);
        if (date && modified_ > *date) {
            return Answer::Failed;
        }
    }
    if (!ifNoneMatch.empty()) {
        // Weak comparison is enough here, so a recently changed file can still be answered as not
        // modified.
        return MatchesAny(ifNoneMatch, false) ? Answer::NotModified : Answer::Send;
    }
    if (!ifModifiedSince.empty()) {
        const std::optional<std::time_t> date = ParseDate(ifModifiedSince);
        if (date && modified_ <= *date) {
            return Answer::NotModified;
        }
    }
    return Answer::Send;
}

// Tells whether a range may be sent; without an If-Range header it may. While the tag is weak the
// answer is no even for a matching date, since parts from two states of the file could otherwise
// be joined. The date must be equal, not merely later.
bool FileVersion::RangeHolds(const std::string& ifRange) const {
    const std::string_view text = base::TrimSpace(ifRange);
    if (text.empty()) {
        return true;
    }
    if (!strong_) {
        return false;
    }
    if (text.front() == '"' || text.starts_with("W/")) {
        return text == etag_;
    }
    const std::optional<std::time_t> date = ParseDate(std::string(text));
    return date && *date == modified_;
}

std::string FileVersion::FormatDate(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
                  parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

// Tries the three HTTP date forms in turn and gives nothing when none fits or a field is out of
// range.
std::optional<std::time_t> FileVersion::ParseDate(const std::string& given) {
    const std::string text(base::TrimSpace(given));
    char day[16] = {};
    char month[8] = {};
    std::tm parts{};
    int year = 0;
    // sscanf doesn't count %n in its result, so seven fields can be read although the text after
    // them differs. "used" then stays -1 and the length check fails; it also refuses trailing
    // text. Each further attempt sets it back to -1 so that no earlier value counts.
    int used = -1;
    const char* s = text.c_str();
    if (std::sscanf(s, "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", day, &parts.tm_mday,
                    month, &year, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &used) == 7 &&
        used == static_cast<int>(text.size()) && Known(kDays, day)) {
        // IMF-fixdate.
    } else if (used = -1; std::sscanf(s, "%9[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", day,
                                      &parts.tm_mday, month, &year, &parts.tm_hour, &parts.tm_min,
                                      &parts.tm_sec, &used) == 7 &&
                          used == static_cast<int>(text.size()) && Known(kLongDays, day)) {
        // RFC 850's two-digit year: the century that puts it at most 50 years ahead.
        year += year < 70 ? 2000 : 1900;
    } else if (used = -1; std::sscanf(s, "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", day, month,
                                      &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec,
                                      &year, &used) == 7 &&
                          used == static_cast<int>(text.size()) && Known(kDays, day)) {
        // asctime's form.
    } else {
        return std::nullopt;
    }
    parts.tm_mon = Month(month);
    parts.tm_year = year - 1900;
    // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
    if (parts.tm_mon < 0 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour < 0 ||
        parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59 || parts.tm_sec < 0 ||
        parts.tm_sec > 60 || year < 1900) {
        return std::nullopt;
    }
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return timegm(&parts);
}

} // namespace contentserver
