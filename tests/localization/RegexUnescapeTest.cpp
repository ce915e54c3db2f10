/*
 * Feeds escaped strings to Lib::RegexUnescape and compares the bytes that come back. Recognised
 * escapes turn into UTF-8, and those that are incomplete or unknown stay as written, backslash
 * included.
 */
#include "localization/RegexUnescape.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct UnescapeCase {
    const char* name;
    // Held as std::string because one expected output contains a zero byte, which would end a C
    // string early.
    std::string in;
    std::string out;
};

TEST(RegexUnescapeTest, FollowsTheExpressionEscapes) {
    // At most three octal digits are taken, so \1012 is 'A' (octal 101 is 65) followed by a plain
    // '2'. Octal 777 is 511, whose low eight bits are 255, written as the two UTF-8 bytes C3 BF.
    const std::vector<UnescapeCase> cases = {
        {"no backslash", "plain <br> text", "plain <br> text"},
        {"named escapes", R"(\n\t\r\f\v\a\e\b)", "\n\t\r\f\v\a\x1b\b"},
        {"two hex digits", R"(\x41\xe9)", "A\xC3\xA9"},
        {"four hex digits", R"(\u00e7\u20AC)", "\xC3\xA7\xE2\x82\xAC"},
        {"surrogate pair joins", R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {"lone surrogate", R"(\uD83D!)", "\xEF\xBF\xBD!"},
        {"one octal digit", R"(\0x)", std::string("\0x", 2)},
        {"three octal digits", R"(\101\1012)", "AA2"},
        {"octal keeps the low eight bits", R"(\777)", "\xC3\xBF"},
        {"control letter", R"(\cA\cz\c[)", "\x01\x1a\x1b"},
        {"escaped backslash and quote", R"(\\ \")", "\\ \""},
        {"other punctuation", R"(\. \, \<br>)", ". , <br>"},
        {"non-word character outside ASCII", "\\\xE2\x80\x94", "\xE2\x80\x94"},
        {"word character outside ASCII stays escaped", "\\\xC3\xA9", "\\\xC3\xA9"},
        {"unknown letter escape stays", R"(\q\_\9)", R"(\q\_\9)"},
        {"short hex stays", R"(\x4 \u12)", R"(\x4 \u12)"},
        {"control without a letter stays", R"(\c1)", R"(\c1)"},
        {"backslash at the end stays", "end\\", "end\\"},
    };
    for (const UnescapeCase& c : cases) {
        EXPECT_EQ(Lib::RegexUnescape(c.in), c.out) << c.name;
    }
}

} // namespace
