/*
 * Checks UTF-8 decoding against expected code points, invalid input included, and that encoding
 * and decoding cancel out.
 */
#include "platform/ui/detail/Utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui::detail {
namespace {

TEST(UiUtf8Test, DecodesAndReplacesInvalidBytes) {
    struct Case {
        std::string name;
        std::string bytes;
        std::u32string expected;
    };
    // In the invalid rows each bad byte becomes its own U+FFFD, so the three bytes of the
    // surrogate give three, while valid neighbours such as the a and z survive.
    const std::vector<Case> cases = {
        {"ascii", "Hall", U"Hall"},
        {"two-byte", "S\xc3\xa4le", U"S\u00e4le"},
        {"three-byte", "\xe2\x82\xac", U"\u20ac"},
        {"four-byte", "\xf0\x9f\x8e\xa8", U"\U0001f3a8"},
        {"stray continuation", "a\x80z", U"a\ufffdz"},
        {"truncated sequence", "a\xe2\x82", U"a\ufffd\ufffd"},
        {"overlong slash", "\xc0\xaf", U"\ufffd\ufffd"},
        {"surrogate", "\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.bytes), c.expected) << c.name;
    }
}

TEST(UiUtf8Test, EncodesWhatItDecodes) {
    // Mixes characters of one, two, three and four bytes.
    const std::u32string text = U"Caf\u00e9 \u20ac \U0001f3a8";
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(text)), text);
}

} // namespace
} // namespace ui::detail
