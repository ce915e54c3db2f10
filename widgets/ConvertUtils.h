#pragma once

namespace Lib {

// Conversions of characters by the Unicode character tables (ICU).
class ConvertUtils {
public:
    // The character's numeric value rounded to the nearest whole number, halves to even;
    // -1 for a character without a numeric value or with one beyond a 32-bit integer.
    static int CharToInt32(char32_t ch);
    // Whether the tables class the character as numeric: decimal digits, letter numbers and
    // other numbers such as superscripts and fractions.
    static bool IsNumber(char32_t ch);
};

} // namespace Lib
