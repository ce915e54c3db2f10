#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace contentserver {

// The validators of one served file as it is now, and what a conditional request asks of
// them. The entity tag comes from the file's inode, size and modification time to the
// nanosecond, so a file replaced or rewritten gets another one. A file modified less than a
// second ago (or, by its time, later than now) may still be changing within its clock's
// resolution: its tag is then weak and its date vouches for nothing, as other servers do, so
// no client glues two of its versions.
class FileVersion {
public:
    // What a request's preconditions make of a GET or HEAD of the file.
    enum class Answer {
        Send,        // as asked
        NotModified, // 304: the client's copy is current
        Failed,      // 412: the client's copy is not the one it meant
    };

    FileVersion(std::uint64_t inode, std::uint64_t size, std::timespec modified, std::timespec now);

    // With its quotes, and "W/" before them when weak.
    const std::string& ETag() const { return etag_; }
    // An IMF-fixdate.
    const std::string& LastModified() const { return lastModified_; }

    // From If-Match, If-Unmodified-Since, If-None-Match and If-Modified-Since (empty: the
    // header is absent), in that order of precedence.
    Answer Preconditions(const std::string& ifMatch, const std::string& ifUnmodifiedSince,
                         const std::string& ifNoneMatch, const std::string& ifModifiedSince) const;
    // Whether a Range header is to be heeded, given If-Range (empty: absent): only while the
    // client's validator is this file's own strong one.
    bool RangeHolds(const std::string& ifRange) const;

    // "Sun, 06 Nov 1994 08:49:37 GMT".
    static std::string FormatDate(std::time_t time);
    // An IMF-fixdate, or one of the two obsolete forms recipients must still read (RFC 850's
    // and asctime's); nothing for anything else.
    static std::optional<std::time_t> ParseDate(const std::string& text);

private:
    bool MatchesAny(const std::string& list, bool strong) const;

    std::string etag_;
    std::string lastModified_;
    std::time_t modified_;
    bool strong_;
};

} // namespace contentserver
