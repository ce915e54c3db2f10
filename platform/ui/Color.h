#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

// A colour with straight (not premultiplied) alpha; channels run from 0 to 1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    // Accepts "#rrggbb" and "#rrggbbaa" (hex digits in either case).
    static std::optional<Color> Parse(std::string_view text);
    // Accepts the colour names rich-text labels know ("red", "white", ...), lower case.
    static std::optional<Color> FromName(std::string_view name);
    static Color FromRgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

    // Each channel clamped to 0..1 and rounded to the nearest 8-bit step.
    std::array<std::uint8_t, 4> ToRgba8() const;

    friend Color operator*(const Color& x, const Color& y) {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace ui
