/*
 * Checks how a line of CSV text is cut into fields and how a whole text becomes a grid of cells.
 * SplitLine is compared with ReferenceCsvFields, which stands for the regular expression that
 * defines the fields, on named cases, on every short line over a small alphabet and on long lines.
 * The grid tests then look at size, absent cells and line endings. The two longest inputs are
 * checked against counts and contents worked out by hand instead of the reference.
 */
#include "localization/CsvGrid.h"

#include "fuzz/localization/CsvFieldReference.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The fields are what SplitLine gives, with doubled quotes still doubled; they are collapsed only
// in the grid that Split builds.
struct LineCase {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

// An open quote with no proper end can still close at a doubled pair. The line "a""b""c closes at
// the first quote of its last pair, which gives a""b, and the remaining quote starts the plain
// field "c.
TEST(CsvGridTest, SplitLineFindsTheFieldsOfTheExpression) {
    // A comma at the very end opens no further field: "k,a," has two fields and ",,," has three. A
    // carriage return or line feed outside quotes leaves an empty field of its own, so "k,a\r" has
    // three.
    const std::vector<LineCase> cases = {
        {"plain fields", "key,um,uno", {"key", "um", "uno"}},
        {"quoted comma stays one field", R"(k,"a, b",c)", {"k", "a, b", "c"}},
        {"doubled quotes stay doubled", R"(k,"say ""hi""")", {"k", R"(say ""hi"")"}},
        {"two quotes alone are a plain field", R"(k,"",x)", {"k", R"("")", "x"}},
        {"three quotes are a plain field", R"(k,""")", {"k", R"(""")"}},
        {"quote inside a plain field", R"(k,a"b)", {"k", R"(a"b)"}},
        {"text after a closing quote starts a field", R"("ab"cd,e)", {"ab", "cd", "e"}},
        {"two commas enclose an empty field", "k,,b", {"k", "", "b"}},
        {"leading comma gives an empty key", ",x", {"", "x"}},
        {"trailing comma gives no field", "k,a,", {"k", "a"}},
        {"carriage return gives an empty field", "k,a\r", {"k", "a", ""}},
        {"carriage return after a comma", "k,a,\r", {"k", "a", ""}},
        {"lone carriage return", "\r", {""}},
        {"empty line gives no fields", "", {}},
        {"quoted carriage return stays inside", "k,\"a\rb\"", {"k", "a\rb"}},
        {"unclosed quote is plain text", "k,\"ab", {"k", "\"ab"}},
        {"accented text", "k,ação,acción", {"k", "ação", "acción"}},
        {"unclosed quote closes at its last pair", R"(k,"a""b""c)", {"k", R"(a""b)", R"("c)"}},
        {"a pair right after the quote is no content", R"("""x)", {R"("""x)"}},
        {"four quotes hold one pair", R"("""")", {R"("")"}},
        {"quote pair before the close", R"("a""")", {R"(a"")"}},
        {"commas after commas", ",,,", {"", "", ""}},
        {"quoted line feed stays inside", "\"a\nb\",c", {"a\nb", "c"}},
        {"line feed ends a field", "a\nb", {"a", "", "b"}},
    };
    // Splitter and reference are held to the same handwritten fields, so a failure shows which of
    // the two differs.
    for (const LineCase& c : cases) {
        EXPECT_EQ(CsvGrid::SplitLine(c.line), c.fields) << c.name;
        EXPECT_EQ(fuzzing::ReferenceCsvFields(c.line), c.fields) << c.name << ": the expression";
    }
}

// Every line of up to seven characters drawn from the ones that matter to the fields.
TEST(CsvGridTest, EveryShortLineSplitsAsTheExpressionDoes) {
    // Five characters and lengths from 0 to 7 make 1 + 5 + 25 + ... + 78125 = 97656 lines.
    const std::string alphabet = ",\"a\r\n";
    std::vector<std::string> lines = {""};
    // The range from..to marks the lines of the previous length, so each pass extends only those
    // and no line is made twice: the empty line gives five, those give 25. The end is fixed before
    // the loop and lines are reached by index, because push_back makes the vector grow and may
    // move its storage.
    for (std::size_t from = 0, length = 0; length < 7; ++length) {
        const std::size_t to = lines.size();
        for (std::size_t i = from; i < to; ++i) {
            for (char c : alphabet) {
                lines.push_back(lines[i] + c);
            }
        }
        from = to;
    }
    for (const std::string& line : lines) {
        const auto expected = fuzzing::ReferenceCsvFields(line);
        // The reference can return no result, so this has to stop the test before the value is
        // read.
        ASSERT_TRUE(expected.has_value()) << line;
        ASSERT_EQ(CsvGrid::SplitLine(line), *expected) << "line [" << line << "]";
    }
}

// Shapes where the expression rescans or backtracks over the whole rest of the line.
TEST(CsvGridTest, LongLinesOfCommasAndQuotesSplitAsTheExpressionDoes) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"commas", std::string(20000, ',')},
        {"carriage returns", std::string(20000, '\r')},
        {"unclosed quote", "k,\"" + std::string(20000, 'a')},
        {"unclosed quote over commas", "k,\"" + std::string(20000, ',')},
        {"unclosed quote with pairs", "\"" +
                                          [] {
                                              std::string s;
                                              // The outer quote is never closed, while each piece
                                              // offers a doubled pair where it might close, 2000
                                              // in all.
                                              for (int i = 0; i < 2000; ++i) {
                                                  s += "ab\"\",";
                                              }
                                              return s;
                                          }()},
        {"many quoted fields",
         [] {
             std::string s;
             for (int i = 0; i < 5000; ++i) {
                 s += "\"a\",";
             }
             return s;
         }()},
    };
    for (const auto& [name, line] : cases) {
        const auto expected = fuzzing::ReferenceCsvFields(line);
        ASSERT_TRUE(expected.has_value()) << name;
        EXPECT_EQ(CsvGrid::SplitLine(line), *expected) << name;
    }
}

TEST(CsvGridTest, GridIsOneWiderAndTallerWithRaggedLinesAndCollapsedQuotes) {
    // The final line feed starts a fourth, empty line, and the line of b has the fields b, "",
    // nothing and z. One spare column and one spare line are added to that, hence 5 by 5.
    const CsvGrid grid = CsvGrid::Split("key,pt_br,es_pe\na,\"x \"\"y\"\"\"\nb,\"\",,z\n");
    EXPECT_EQ(grid.Width(), 5) << "widest line has four fields";
    EXPECT_EQ(grid.Height(), 5) << "four lines, the last one empty";
    ASSERT_NE(grid.Cell(1, 1), nullptr);
    EXPECT_EQ(*grid.Cell(1, 1), "x \"y\"") << "quoted doubled quotes";
    EXPECT_EQ(*grid.Cell(1, 2), "\"") << "the two-quote field becomes one quote";
    // Cell takes the column first, then the line. A field that is there but empty gives an empty
    // string, while a place without a field gives null, so callers must test the pointer.
    EXPECT_EQ(*grid.Cell(2, 2), "");
    EXPECT_EQ(*grid.Cell(3, 2), "z");
    EXPECT_EQ(grid.Cell(2, 1), nullptr) << "past the line's last field";
    EXPECT_EQ(grid.Cell(0, 3), nullptr) << "the empty last line";
    EXPECT_EQ(grid.Cell(4, 0), nullptr) << "the extra column";
    EXPECT_EQ(grid.Cell(0, 4), nullptr) << "the extra line";
    // Absent and empty cells both print as nothing. The spare column is printed, which makes four
    // bars a line, but the spare line is not.
    EXPECT_EQ(grid.Dump(), "key|pt_br|es_pe||\na|x \"y\"|||\nb|\"||z|\n||||\n");
}

TEST(CsvGridTest, CarriageReturnsAddOneEmptyFieldAndKeepTheTexts) {
    const CsvGrid lf = CsvGrid::Split("key,pt_br\na,um\nb,dois");
    const CsvGrid crlf = CsvGrid::Split("key,pt_br\r\na,um\r\nb,dois\r\n");
    EXPECT_EQ(crlf.Width(), lf.Width() + 1);
    // Only the second text ends in a line feed and so has an empty fourth line; the loop stays
    // within the three lines that both share.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(crlf.Line(r).size(), lf.Line(r).size() + 1) << "line " << r;
        EXPECT_EQ(crlf.Line(r).back(), "") << "line " << r;
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(*crlf.Cell(c, r), *lf.Cell(c, r)) << "cell " << c << "," << r;
        }
    }
}

// Matching the expression on such a line takes memory hundreds of times the line's size; the
// fields are all there all the same.
TEST(CsvGridTest, AnUnclosedQuoteOnALongLineStillGivesEveryField) {
    std::string line = "k,\"";
    for (int i = 0; i < 100000; ++i) {
        line += "ab,";
    }
    const std::vector<std::string> fields = CsvGrid::SplitLine(line);
    // The key and 100000 times "ab" make 100001 fields; the last comma adds none. The grid below
    // is one column wider.
    ASSERT_EQ(fields.size(), 100001u);
    EXPECT_EQ(fields[1], "\"ab") << "the quote opens a plain field";
    EXPECT_EQ(fields[2], "ab");
    EXPECT_EQ(fields.back(), "ab");
    const CsvGrid grid = CsvGrid::Split("key,pt_br\n" + line + "\nz,fim\n");
    EXPECT_EQ(grid.Width(), 100002);
    ASSERT_NE(grid.Cell(1, 2), nullptr);
    EXPECT_EQ(*grid.Cell(1, 2), "fim") << "the next line is read as ever";
}

TEST(CsvGridTest, AVeryLongQuotedFieldIsStillOneField) {
    std::string inner;
    // Every tenth piece is a doubled quote and the others bring a comma, so 90000 commas must not
    // split the field and 10000 pairs must come back still doubled.
    for (int i = 0; i < 100000; ++i) {
        inner += i % 10 == 0 ? "\"\"" : "a,";
    }
    const std::vector<std::string> fields = CsvGrid::SplitLine("k,\"" + inner + "\",z");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1], inner);
    EXPECT_EQ(fields[2], "z");
}

} // namespace
