#include "localization/CsvGrid.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <memory>
#include <pcre2.h>
#include <stdexcept>

namespace {

// The compiled field expression and the numbers of its groups named "x".
struct FieldExpression {
    pcre2_code* code = nullptr;
    std::vector<std::uint32_t> fieldGroups;

    FieldExpression() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(CsvGrid::kFieldPattern.data()),
                             CsvGrid::kFieldPattern.size(), PCRE2_DUPNAMES | PCRE2_NO_AUTO_CAPTURE,
                             &error, &offset, nullptr);
        if (code == nullptr) {
            throw std::logic_error("the table's field expression does not compile");
        }
        // The compiled form is an optimisation only: a match that outgrows its stack is run
        // again by the interpreter, so the fields never depend on it.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        PCRE2_SPTR first = nullptr;
        PCRE2_SPTR last = nullptr;
        const int entrySize =
            pcre2_substring_nametable_scan(code, reinterpret_cast<PCRE2_SPTR>("x"), &first, &last);
        for (PCRE2_SPTR entry = first; entry != nullptr && entry <= last; entry += entrySize) {
            fieldGroups.push_back((static_cast<std::uint32_t>(entry[0]) << 8) | entry[1]);
        }
    }
    ~FieldExpression() { pcre2_code_free(code); }
    FieldExpression(const FieldExpression&) = delete;
    FieldExpression& operator=(const FieldExpression&) = delete;
};

const FieldExpression& Expression() {
    static const FieldExpression expression;
    return expression;
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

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

using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

MatchData NewMatchData() {
    return MatchData(pcre2_match_data_create_from_pattern(Expression().code, nullptr));
}

std::vector<std::string> FieldsOf(std::string_view line, pcre2_match_data* match) {
    const FieldExpression& expression = Expression();
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        int rc = pcre2_match(expression.code, subject, line.size(), start, 0, match, nullptr);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            rc = pcre2_match(expression.code, subject, line.size(), start, PCRE2_NO_JIT, match,
                             nullptr);
        }
        if (rc < 0) {
            // No further field; a resource limit ends the line where it was reached.
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        std::string field;
        for (std::uint32_t group : expression.fieldGroups) {
            if (static_cast<int>(group) < rc && ovector[2 * group] != PCRE2_UNSET) {
                field.assign(
                    line.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]));
                break;
            }
        }
        fields.push_back(std::move(field));
        // An empty match resumes one character further on, as the expression's scanner does.
        start = ovector[1] == ovector[0] ? ovector[1] + 1 : ovector[1];
    }
    return fields;
}

} // namespace

std::vector<std::string> CsvGrid::SplitLine(std::string_view line) {
    return FieldsOf(line, NewMatchData().get());
}

CsvGrid CsvGrid::Split(std::string_view csvText) {
    const MatchData match = NewMatchData();
    CsvGrid grid;
    std::size_t begin = 0;
    std::size_t widest = 0;
    while (true) {
        const std::size_t end = csvText.find('\n', begin);
        const std::string_view line = csvText.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        std::vector<std::string> fields = FieldsOf(line, match.get());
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
