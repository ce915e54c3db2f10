#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace contentserver {

// The bytes of one reply: pieces of text and ranges of one open file, read by offset as they
// go out, so that a reply of any size costs a buffer, not a copy of the file.
class ReplyBody {
public:
    // A body of text alone.
    explicit ReplyBody(std::string text);
    // A body from `fd` (owned, closed with the body), of pieces still to add.
    explicit ReplyBody(int fd);
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    void AddText(std::string text);
    void AddFile(std::uint64_t offset, std::uint64_t length);

    std::uint64_t Size() const { return size_; }
    // Copies up to `n` bytes from `offset`; fewer only at the end or when the file is cut
    // short under the server, 0 then.
    std::size_t Read(std::uint64_t offset, char* out, std::size_t n) const;

private:
    struct Piece {
        std::uint64_t start; // in the body
        std::uint64_t length;
        std::uint64_t offset; // in the file; unused for text
        std::string text;
        bool file;
    };
    int fd_ = -1;
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

} // namespace contentserver
