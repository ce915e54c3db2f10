// The table parser and the unescape rules on any bytes. Neither may crash, and the grid keeps
// its shape: one line more than the text's line feeds, one column more than the widest line,
// no line feed in any cell, and no more fields in a line than it has characters and one.
#include "localization/CsvGrid.h"
#include "localization/RegexUnescape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CsvGrid grid = CsvGrid::Split(text);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (grid.Height() != lines + 1) {
        std::abort();
    }
    std::size_t widest = 0;
    std::size_t begin = 0;
    for (int r = 0; r < lines; ++r) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::size_t length = end - begin;
        const auto& fields = grid.Line(r);
        if (fields.size() > length + 1) {
            std::abort();
        }
        widest = std::max(widest, fields.size());
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (fields[c].find('\n') != std::string::npos ||
                grid.Cell(static_cast<int>(c), r) != &fields[c]) {
                std::abort();
            }
            (void)Lib::RegexUnescape(fields[c]).size();
        }
        if (grid.Cell(static_cast<int>(fields.size()), r) != nullptr) {
            std::abort();
        }
        begin = end + 1;
    }
    if (grid.Width() != static_cast<int>(widest) + 1 || grid.Cell(0, lines) != nullptr) {
        std::abort();
    }
    (void)grid.Dump().size();
    return 0;
}
