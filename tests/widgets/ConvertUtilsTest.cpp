/*
 * Tests the conversion of a single Unicode character to a whole number, together with the check
 * for whether it has a numeric value at all.
 */
#include "widgets/ConvertUtils.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ConvertUtilsTest, CharToInt32GivesTheRoundedNumericValue) {
    struct Case {
        const char* name;
        char32_t ch;
        int value;
        bool number;
    };
    // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. The result -1
    // stands for no value and also for one that does not fit, so the trillion sign yields -1 yet
    // still counts as a number; IsNumber is needed to tell the two apart.
    const std::vector<Case> cases = {
        {"digit 7", U'7', 7, true},
        {"digit 0", U'0', 0, true},
        {"slash", U'/', -1, false},
        {"letter a", U'a', -1, false},
        {"Arabic-Indic three", U'\u0663', 3, true},
        {"superscript two", U'\u00B2', 2, true},
        {"circled twenty", U'\u2473', 20, true},
        {"Roman numeral twelve", U'\u216B', 12, true},
        {"one half, to even", U'\u00BD', 0, true},
        {"three quarters", U'\u00BE', 1, true},
        {"one tenth", U'\u2152', 0, true},
        {"Tibetan half two (1.5), to even", U'\u0F2B', 2, true},
        {"Tibetan half three (2.5), to even", U'\u0F2C', 2, true},
        {"Tibetan half zero (-0.5), to even", U'\u0F33', 0, true},
        {"mathematical bold nine", U'\U0001D7D7', 9, true},
        {"a trillion, beyond 32 bits", U'\U00016B61', -1, true},
        {"beyond Unicode", static_cast<char32_t>(0x110000), -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lib::ConvertUtils::CharToInt32(c.ch), c.value) << c.name;
        EXPECT_EQ(Lib::ConvertUtils::IsNumber(c.ch), c.number) << c.name;
    }
}

} // namespace
