#include "localization/CsvGrid.h"

#include <algorithm>

namespace {

bool EndsField(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

std::string CollapseQuotes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        out.push_back(field[i]);
        if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') {
            ++i;
        }
    }
    return out;
}

// Where the quoted field opened at `open` closes, or npos when the opening quote starts a
// plain field instead. The text inside is a run of non-quotes and pairs of quotes; the field
// closes at the first quote that is not part of a pair, or, when the line ends first, at the
// first quote of the last pair. Nothing may be empty between the quotes.
std::size_t ClosingQuote(std::string_view line, std::size_t open) {
    std::size_t at = open + 1;
    std::size_t lastPair = std::string_view::npos;
    while (at < line.size()) {
        if (line[at] != '"') {
            ++at;
        } else if (at + 1 < line.size() && line[at + 1] == '"') {
            lastPair = at;
            at += 2;
        } else {
            return at > open + 1 ? at : std::string_view::npos;
        }
    }
    return lastPair != std::string_view::npos && lastPair > open + 1 ? lastPair
                                                                     : std::string_view::npos;
}

// One pass over the line. A field is empty before a comma or line end; a quoted field runs to
// its closing quote; any other field runs to the next comma or line end. One comma after a
// field is taken with it. A failed scan for a closing quote finds no quote further on that
// could open another, so every character is scanned a bounded number of times.
std::vector<std::string> FieldsOf(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        if (EndsField(line[at])) {
            fields.emplace_back();
            ++at;
            continue;
        }
        std::size_t end = 0;
        if (const std::size_t close =
                line[at] == '"' ? ClosingQuote(line, at) : std::string_view::npos;
            close != std::string_view::npos) {
            fields.emplace_back(line.substr(at + 1, close - at - 1));
            end = close + 1;
        } else {
            end = at;
            while (end < line.size() && !EndsField(line[end])) {
                ++end;
            }
            fields.emplace_back(line.substr(at, end - at));
        }
        at = end < line.size() && line[end] == ',' ? end + 1 : end;
    }
    return fields;
}

} // namespace

std::vector<std::string> CsvGrid::SplitLine(std::string_view line) {
    return FieldsOf(line);
}

CsvGrid CsvGrid::Split(std::string_view csvText) {
    CsvGrid grid;
    std::size_t begin = 0;
    std::size_t widest = 0;
    while (true) {
        const std::size_t end = csvText.find('\n', begin);
        const std::string_view line = csvText.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        std::vector<std::string> fields = FieldsOf(line);
        for (std::string& field : fields) {
            if (field.find("\"\"") != std::string::npos) {
                field = CollapseQuotes(field);
            }
        }
        widest = std::max(widest, fields.size());
        grid.lines_.push_back(std::move(fields));
        if (end == std::string_view::npos) {
            break;
        }
        begin = end + 1;
    }
    grid.width_ = static_cast<int>(widest) + 1;
    return grid;
}

const std::string* CsvGrid::Cell(int column, int line) const {
    if (line < 0 || column < 0 || line >= static_cast<int>(lines_.size())) {
        return nullptr;
    }
    const std::vector<std::string>& fields = lines_[line];
    return column < static_cast<int>(fields.size()) ? &fields[column] : nullptr;
}

std::string CsvGrid::Dump() const {
    std::string out;
    for (int r = 0; r + 1 < Height(); ++r) {
        for (int c = 0; c + 1 < Width(); ++c) {
            if (const std::string* cell = Cell(c, r)) {
                out += *cell;
            }
            out += '|';
        }
        out += '\n';
    }
    return out;
}
