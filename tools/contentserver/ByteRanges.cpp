/*
 * Turns a Range header into spans that lie inside a body of the given size. The pieces between
 * commas are read one by one into start and length, those outside the body are dropped, and the
 * rest are sorted and merged. The result starts as Whole, so an early return on unreadable text
 * discards what was gathered and leaves the full body to be sent.
 */
#include "tools/contentserver/ByteRanges.h"

#include "platform/base/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace contentserver {

namespace {

// Digits only; empty text is no number.
bool Number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    // A number too large for 64 bits fails here, which makes the whole header unreadable.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

} // namespace

ByteRanges ByteRanges::Read(const std::string& header, std::uint64_t size) {
    ByteRanges result;
    std::string_view text = base::TrimSpace(header);
    const std::string_view unit = "bytes=";
    if (text.size() < unit.size() ||
        !std::equal(unit.begin(), unit.end(), text.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return result;
    }
    text.remove_prefix(unit.size());
    std::vector<Range> asked;
    bool any = false;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = base::TrimSpace(text.substr(0, comma));
        // Empty pieces are skipped, as in "bytes=0-1,,5-6"; if there is nothing else, `any` stays
        // false and the answer is Whole.
        if (!piece.empty()) {
            any = true;
            const std::size_t dash = piece.find('-');
            if (dash == std::string_view::npos) {
                return result;
            }
            const std::string_view first = piece.substr(0, dash);
            const std::string_view last = piece.substr(dash + 1);
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            if (first.empty()) {
                // The last b bytes.
                if (!Number(last, b)) {
                    return result;
                }
                if (b > 0 && size > 0) {
                    // "-500" of a 200-byte body gives start 0 and length 200.
                    const std::uint64_t n = std::min(b, size);
                    asked.push_back({size - n, n});
                }
            } else {
                if (!Number(first, a) || (!last.empty() && (!Number(last, b) || b < a))) {
                    return result;
                }
                if (a < size) {
                    // Capped at the last byte: "100-999" of 500 bytes becomes start 100, length
                    // 400.
                    const std::uint64_t end = last.empty() ? size - 1 : std::min(b, size - 1);
                    asked.push_back({a, end - a + 1});
                }
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (!any) {
        return result;
    }
    // The pieces were readable but none reaches a byte of the body, such as "500-" of 500 bytes.
    if (asked.empty()) {
        result.answer = Answer::Unsatisfiable;
        return result;
    }
    std::sort(asked.begin(), asked.end(),
              [](const Range& x, const Range& y) { return x.start < y.start; });
    for (const Range& range : asked) {
        if (!result.ranges.empty()) {
            Range& previous = result.ranges.back();
            const std::uint64_t previousEnd = previous.start + previous.length;
            // Equality joins ranges that touch: 0-99 and 100-199 become start 0, length 200. The
            // max keeps an earlier range that encloses the next.
            if (range.start <= previousEnd) {
                previous.length =
                    std::max(previousEnd, range.start + range.length) - previous.start;
                continue;
            }
        }
        result.ranges.push_back(range);
    }
    // The limit applies after merging, so many overlapping pieces can still pass.
    if (result.ranges.size() > kMaxRanges) {
        result.ranges.clear();
        return result;
    }
    result.answer = Answer::Partial;
    return result;
}

} // namespace contentserver
