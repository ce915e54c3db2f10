// The grid keeps its shape whatever the bytes: one line more than the text's line feeds, one
// column more than the widest line, no line feed in any cell, and no more fields in a line
// than it has characters and one.
#include "fuzz/localization/CsvTableInput.h"

#include "fuzz/FuzzCheck.h"
#include "localization/CsvGrid.h"
#include "localization/RegexUnescape.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace fuzzing {

int CsvTableInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CsvGrid grid = CsvGrid::Split(text);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    Require(grid.Height() == lines + 1, "one line more than the line feeds, and the extra one");
    std::size_t widest = 0;
    std::size_t begin = 0;
    for (int r = 0; r < lines; ++r) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::size_t length = end - begin;
        const auto& fields = grid.Line(r);
        Require(fields.size() <= length + 1, "no more fields than characters and one");
        widest = std::max(widest, fields.size());
        for (std::size_t c = 0; c < fields.size(); ++c) {
            Require(fields[c].find('\n') == std::string::npos, "no line feed inside a cell");
            Require(grid.Cell(static_cast<int>(c), r) == &fields[c], "cells are the line's fields");
            (void)Lib::RegexUnescape(fields[c]).size();
        }
        Require(grid.Cell(static_cast<int>(fields.size()), r) == nullptr,
                "no cell past a line's last field");
        begin = end + 1;
    }
    Require(grid.Width() == static_cast<int>(widest) + 1, "one column more than the widest line");
    Require(grid.Cell(0, lines) == nullptr, "the extra line is empty");
    (void)grid.Dump().size();
    return 0;
}

} // namespace fuzzing
