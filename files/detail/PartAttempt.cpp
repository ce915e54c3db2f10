/*
 * Resumes an interrupted download from the bytes already on disk. The constructor asks for the
 * rest only when a validator is recorded for the part, NoteValidator renews or drops that record
 * from the reply's headers, and End keeps the part only if the record is still there. After
 * construction, the shared records are touched only while their owner lives.
 */
#include "files/detail/PartAttempt.h"

#include <filesystem>

namespace files::detail {

PartAttempt::PartAttempt(base::Ref<const base::Trackable> owner, PartRecords& records,
                         std::string part, std::shared_ptr<net::HttpRequest> request)
    : owner_(std::move(owner)), records_(records), part_(std::move(part)),
      request_(std::move(request)) {
    const auto known = records_.validators.find(part_);
    kept_ = known == records_.validators.end() ? 0 : PartSize();
    request_->SaveBodyTo(part_, kept_);
    if (kept_ > 0) {
        sent_ = known->second;
        request_->SetHeader("If-Range", sent_);
    } else {
        // A missing or empty part has nothing to vouch for, and a record left here would vouch for
        // whatever bytes this reply writes.
        records_.validators.erase(part_);
    }
}

std::int64_t PartAttempt::PartSize() const {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(part_, ignored);
    return ignored ? std::int64_t{0} : static_cast<std::int64_t>(size);
}

void PartAttempt::NoteValidator() {
    const long status = request_->HeaderStatus();
    if (status == 416 && kept_ > 0 && owner_) {
        // Nothing lies past the kept bytes (a reply that ended short after the file's last
        // byte): asking for the rest again would be refused again, so the file comes whole.
        records_.validators.erase(part_);
        return;
    }
    if ((status != 200 && status != 206) || !owner_) {
        return;
    }
    const std::string etag = request_->Header("ETag");
    // If-Range needs a strong validator, so a weak ETag such as W/"a1" gives way to the date.
    const std::string validator =
        !etag.empty() && !etag.starts_with("W/") ? etag : request_->Header("Last-Modified");
    mixed_ = status == 206 && validator != sent_;
    if (validator.empty() || mixed_) {
        records_.validators.erase(part_);
    } else {
        records_.validators[part_] = validator;
    }
}

void PartAttempt::Forget() {
    if (owner_) {
        records_.validators.erase(part_);
    }
}

void PartAttempt::Finished() {
    if (owner_) {
        records_.validators.erase(part_);
        records_.added.erase(part_);
    }
    done_ = true;
}

void PartAttempt::End() {
    // With the owner gone the records cannot be read, so the part file stays on disk.
    if (done_ || !owner_) {
        return;
    }
    done_ = true;
    const std::int64_t now = PartSize();
    const long status = request_->HeaderStatus();
    const bool vouched = records_.validators.contains(part_);
    // With 1000 bytes kept, a 206 that leaves 1500 has added; a 200 has not, however long, since
    // it sends the file from its start.
    const bool added =
        vouched && now > kept_ && ((kept_ > 0 && status == 206) || (kept_ == 0 && status == 200));
    if (added) {
        records_.added.insert(part_);
    } else {
        records_.added.erase(part_);
    }
    if (!vouched) {
        std::error_code error;
        std::filesystem::remove(part_, error);
    }
}

} // namespace files::detail
