/*
 * Splits a CSV line into fields by running one regular expression over it again and again with
 * PCRE2. The expression is compiled on first use and shared by later calls, while each call has
 * match data of its own. Every match yields one field, taken from whichever group named "x" took
 * part, and the next search starts where that match ended.
 */
#include "fuzz/localization/CsvFieldReference.h"

// Must come before pcre2.h, which maps the unsuffixed pcre2 names to the 8-bit library by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <cstdint>
#include <memory>
#include <pcre2.h>
#include <stdexcept>

namespace fuzzing {
namespace {

// The compiled expression and the numbers of its groups named "x".
struct FieldExpression {
    pcre2_code* code = nullptr;
    std::vector<std::uint32_t> fieldGroups;

    FieldExpression() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Several groups may share the name "x", and plain parentheses capture nothing.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCsvFieldPattern.data()),
                             kCsvFieldPattern.size(), PCRE2_DUPNAMES | PCRE2_NO_AUTO_CAPTURE,
                             &error, &offset, nullptr);
        if (code == nullptr) {
            throw std::logic_error("the field expression does not compile");
        }
        PCRE2_SPTR first = nullptr;
        PCRE2_SPTR last = nullptr;
        const int entrySize =
            pcre2_substring_nametable_scan(code, reinterpret_cast<PCRE2_SPTR>("x"), &first, &last);
        // An entry starts with the group number in two bytes, high byte first: 0 and 3 mean group
        // 3. `last` points at the final entry, not past it, and both pointers stay null when no
        // group has the name.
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

} // namespace

std::optional<std::vector<std::string>> ReferenceCsvFields(std::string_view line) {
    const FieldExpression& expression = Expression();
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(expression.code, nullptr));
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The end of the line is tried too, so an empty line still gets one search. An empty match
    // there moves `start` past the size and ends the loop.
    while (start <= line.size()) {
        const int rc =
            pcre2_match(expression.code, subject, line.size(), start, 0, match.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        // A matching error, such as a limit reached, gives no answer at all, unlike a line without
        // fields.
        if (rc < 0) {
            return std::nullopt;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
        std::string field;
        for (std::uint32_t group : expression.fieldGroups) {
            // `rc` is one more than the highest group that matched, so group 2 needs an `rc` of at
            // least 3. If no "x" group took part, the field is stored empty.
            if (static_cast<int>(group) < rc && ovector[2 * group] != PCRE2_UNSET) {
                field.assign(
                    line.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]));
                break;
            }
        }
        fields.push_back(std::move(field));
        // An empty match resumes one character further on.
        start = ovector[1] == ovector[0] ? ovector[1] + 1 : ovector[1];
    }
    return fields;
}

} // namespace fuzzing
