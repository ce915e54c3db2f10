/*
 * Lays text and file ranges end to end in the order they are added, each piece recording where it
 * starts in the body. Read finds the piece by binary search, which relies on those starts never
 * decreasing.
 */
#include "tools/contentserver/ReplyBody.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace contentserver {

ReplyBody::ReplyBody(std::string text) {
    AddText(std::move(text));
}

ReplyBody::ReplyBody(int fd) : fd_(fd) {}

ReplyBody::~ReplyBody() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void ReplyBody::AddText(std::string text) {
    const std::uint64_t length = text.size();
    pieces_.push_back({size_, length, 0, std::move(text), false});
    size_ += length;
}

void ReplyBody::AddFile(std::uint64_t offset, std::uint64_t length) {
    pieces_.push_back({size_, length, offset, {}, true});
    size_ += length;
}

std::size_t ReplyBody::Read(std::uint64_t offset, char* out, std::size_t n) const {
    // The piece holding `offset`: the last one starting at or before it.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](std::uint64_t at, const Piece& p) { return at < p.start; });
    if (piece == pieces_.begin() || offset >= size_) {
        return 0;
    }
    --piece;
    const std::uint64_t within = offset - piece->start;
    // A read stops at its piece's end, and the next call goes on in the following piece. With
    // pieces starting at 0, 10 and 110, offset 50 falls in the second, 40 bytes in, and at most 60
    // are copied.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, piece->length - within));
    if (!piece->file) {
        std::memcpy(out, piece->text.data() + within, count);
        return count;
    }
    // pread leaves the file position alone, so offsets may be asked for in any order.
    const ssize_t got = pread(fd_, out, count, static_cast<off_t>(piece->offset + within));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

} // namespace contentserver
