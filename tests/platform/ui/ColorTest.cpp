/*
 * Checks how colours are read from text, converted to and from 8-bit channels, looked up by name
 * and multiplied. Most checks compare the ToRgba8 bytes, so parsing and naming are tested together
 * with that conversion.
 */
#include "platform/ui/Color.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

TEST(ColorTest, ParsesHexForms) {
    struct Case {
        std::string text;
        std::optional<std::array<std::uint8_t, 4>> expected;
    };
    // Accepted text is a '#' with six or eight hex digits in either case. Six digits leave alpha
    // at 255; with eight, the last pair is alpha, so 80 gives 128. Four or seven digits, a missing
    // '#' and non-hex letters yield no colour.
    const std::vector<Case> cases = {
        {"#ff0000", std::array<std::uint8_t, 4>{255, 0, 0, 255}},
        {"#00FF0080", std::array<std::uint8_t, 4>{0, 255, 0, 128}},
        {"#12345678", std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0x78}},
        {"#abcdef", std::array<std::uint8_t, 4>{0xab, 0xcd, 0xef, 255}},
        {"ff0000", std::nullopt},
        {"#ff00", std::nullopt},
        {"#ff00000", std::nullopt},
        {"#gg0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Color> parsed = Color::Parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "'" << c.text << "'";
        // The assertion above made both optionals agree, so a parsed colour means that the
        // expected value can be dereferenced too.
        if (parsed) {
            EXPECT_EQ(parsed->ToRgba8(), *c.expected) << "'" << c.text << "'";
        }
    }
}

TEST(ColorTest, EightBitRoundTripAndClamping) {
    // Trying each byte value shows that the step through float loses nothing; a conversion that
    // rounded badly would miss some of them.
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const Color c = Color::FromRgba8(b, b, b, b);
        EXPECT_EQ(c.ToRgba8(), (std::array<std::uint8_t, 4>{b, b, b, b})) << "value " << v;
    }
    // Out-of-range channels clamp: -1 becomes 0 and 2 becomes 255. The middle one rounds, as 0.5 *
    // 255 = 127.5 gives 128.
    EXPECT_EQ((Color{-1.0f, 2.0f, 0.5f, 1.0f}.ToRgba8()),
              (std::array<std::uint8_t, 4>{0, 255, 128, 255}));
}

TEST(ColorTest, NamedColoursAndMultiply) {
    ASSERT_TRUE(Color::FromName("red").has_value());
    EXPECT_EQ(Color::FromName("red")->ToRgba8(), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_FALSE(Color::FromName("notacolour").has_value());
    const Color product = Color{1.0f, 0.5f, 0.0f, 1.0f} * Color{0.5f, 0.5f, 1.0f, 0.5f};
    // Alpha is multiplied like the other channels. The factors and products are exact in binary,
    // so comparing floats for equality works here.
    EXPECT_EQ(product, (Color{0.5f, 0.25f, 0.0f, 0.5f}));
}

} // namespace
} // namespace ui
