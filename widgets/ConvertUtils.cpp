/*
 * Looks up characters in ICU and turns them into a rounded whole value or a yes or no on being
 * numeric. Both lookups turn away code points above 0x10FFFF first. They read separate properties,
 * so a character can have a value without counting as a number, as the Chinese numeral for one
 * does.
 */
#include "widgets/ConvertUtils.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unicode/uchar.h>

namespace Lib {

namespace {

// Rounds to the nearest whole number with halves to even, whatever the floating-point
// rounding mode of the thread.
double RoundHalfToEven(double value) {
    const double floor = std::floor(value);
    const double rest = value - floor;
    if (rest > 0.5) {
        return floor + 1.0;
    }
    if (rest < 0.5) {
        return floor;
    }
    // Only an exact half gets here: 2.5 stays at the even 2, while 3.5 goes up to 4.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

} // namespace

int ConvertUtils::CharToInt32(char32_t ch) {
    if (ch > 0x10FFFF) {
        return -1;
    }
    const double value = u_getNumericValue(static_cast<UChar32>(ch));
    if (value == U_NO_NUMERIC_VALUE) {
        return -1;
    }
    const double rounded = RoundHalfToEven(value);
    // Converting an out-of-range double to int is undefined, so the range is checked before the
    // cast.
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return -1;
    }
    return static_cast<int>(rounded);
}

bool ConvertUtils::IsNumber(char32_t ch) {
    if (ch > 0x10FFFF) {
        return false;
    }
    const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(ch)));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

} // namespace Lib
