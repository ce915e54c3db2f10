#pragma once

#include <string>
#include <string_view>
#include <vector>

// A translation table split into cells: column c of line r is field c of that line. The grid
// is one column wider and one line taller than the table; cells past a line's last field, and
// the extra column and line, are absent.
class CsvGrid {
public:
    CsvGrid() = default;

    // Lines end at line feeds (a final one gives a last, empty line); each pair of double
    // quotes in a cell becomes one.
    static CsvGrid Split(std::string_view csvText);
    // The fields of one line, pairs of quotes still doubled: an empty field before a comma or
    // line end, a quoted field up to its closing quote, else a run up to the next comma or line
    // end; one comma after a field goes with it. Time and memory linear in the line.
    static std::vector<std::string> SplitLine(std::string_view line);

    int Width() const { return width_; }
    int Height() const { return static_cast<int>(lines_.size()) + 1; }
    // The cell's text; null when the cell is absent.
    const std::string* Cell(int column, int line) const;
    // The fields of line r (0 <= r < Height() - 1).
    const std::vector<std::string>& Line(int line) const { return lines_[line]; }

    // Line by line, each present cell followed by "|", each line ended by "\n".
    std::string Dump() const;

private:
    // Lines keep only their own fields, so a ragged table costs no more than its text.
    std::vector<std::vector<std::string>> lines_;
    int width_ = 1;
};
