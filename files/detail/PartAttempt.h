#pragma once

#include "files/detail/PartRecords.h"
#include "platform/base/Ref.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <memory>
#include <string>

namespace files::detail {

// One attempt on a part file that a later attempt may continue. Made before the request is
// sent: it asks for the rest of the bytes kept (with If-Range) when a validator vouches for
// them. Whatever ends the attempt (its end, or the queue ending the task at any frame), a part
// nobody vouches for is dropped and whether the attempt added to what is kept is noted.
class PartAttempt {
public:
    // `owner` holds `records`; once it is gone the attempt leaves them alone.
    PartAttempt(base::Ref<const base::Trackable> owner, PartRecords& records, std::string part,
                std::shared_ptr<net::HttpRequest> request);
    PartAttempt(const PartAttempt&) = delete;
    PartAttempt& operator=(const PartAttempt&) = delete;
    ~PartAttempt() { End(); }

    // Notes the reply's validator, as soon as its headers are in.
    void NoteValidator();
    // A partial reply under another validator than the kept bytes': it would mix two files.
    bool Mixed() const { return mixed_; }
    // The part's size on disk now.
    std::int64_t PartSize() const;
    // The part's bytes are worth nothing to a later attempt.
    void Forget();
    // The part became the file: nothing is kept, nothing is left to end.
    void Finished();
    // Ends the attempt (once).
    void End();

private:
    base::Ref<const base::Trackable> owner_;
    PartRecords& records_;
    std::string part_;
    std::shared_ptr<net::HttpRequest> request_;
    std::int64_t kept_ = 0;
    std::string sent_;
    bool mixed_ = false;
    bool done_ = false;
};

} // namespace files::detail
