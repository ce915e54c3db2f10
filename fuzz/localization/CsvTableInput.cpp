// The grid keeps its shape whatever the bytes: one line more than the text's line feeds, one
// column more than the widest line, no line feed in any cell, and no more fields in a line
// than it has characters and one. Every line splits into the fields the expression they were
// defined by finds in it.
#include "fuzz/localization/CsvTableInput.h"

#include "fuzz/FuzzCheck.h"
#include "fuzz/localization/CsvFieldReference.h"
#include "localization/CsvGrid.h"
#include "localization/RegexUnescape.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
        const std::string_view line = text.substr(begin, length);
        const std::vector<std::string> split = CsvGrid::SplitLine(line);
        if (const auto expected = ReferenceCsvFields(line)) {
            Require(split == *expected, "a line's fields are the expression's");
        }
        Require(split.size() == fields.size(), "the grid's line is the line's fields");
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
    // A line handed over whole may hold line feeds, which end fields as commas do.
    if (const auto expected = ReferenceCsvFields(text)) {
        Require(CsvGrid::SplitLine(text) == *expected, "the text's fields are the expression's");
    }
    (void)grid.Dump().size();
    return 0;
}

} // namespace fuzzing
