#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contentserver {

// A Range header read against a body of known size. The ranges asked for are sorted, and the
// ones that overlap or touch are merged; a header that still asks for more than kMaxRanges
// pieces is answered with the whole body, as other servers do, and so is one that cannot be
// read (the HTTP library refuses most of those with 416 before a handler sees them).
struct ByteRanges {
    enum class Answer { Whole, Partial, Unsatisfiable };
    struct Range {
        std::uint64_t start;
        std::uint64_t length;
    };
    static constexpr std::size_t kMaxRanges = 16;

    Answer answer = Answer::Whole;
    std::vector<Range> ranges; // with Partial: one or more, in order, apart

    // `header` empty: no Range header.
    static ByteRanges Read(const std::string& header, std::uint64_t size);
};

} // namespace contentserver
