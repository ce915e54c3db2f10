/*
 * Converts colours between text, packed 32-bit values and float channels. Parse and FromName both
 * produce a packed value with red in the top byte and alpha in the lowest, and FromPacked splits
 * it for FromRgba8. ToRgba8 goes the other way through ToByte.
 */
#include "platform/ui/Color.h"

#include "platform/engine/HexDigit.h"

#include <algorithm>

namespace ui {

namespace {

// For example, 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5, which truncates to 255.
std::uint8_t ToByte(float v) {
    // Written so that NaN ends up as 0; adding a half and truncating rounds to nearest.
    const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

struct NamedColor {
    std::string_view name;
    std::uint32_t rgba;
};

constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00ffffff},      {"black", 0x000000ff},  {"blue", 0x0000ffff},
    {"brown", 0xa52a2aff},     {"cyan", 0x00ffffff},   {"darkblue", 0x0000a0ff},
    {"fuchsia", 0xff00ffff},   {"green", 0x008000ff},  {"grey", 0x808080ff},
    {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},   {"magenta", 0xff00ffff},
    {"maroon", 0x800000ff},    {"navy", 0x000080ff},   {"olive", 0x808000ff},
    {"orange", 0xffa500ff},    {"purple", 0x800080ff}, {"red", 0xff0000ff},
    {"silver", 0xc0c0c0ff},    {"teal", 0x008080ff},   {"white", 0xffffffff},
    {"yellow", 0xffff00ff},
};

Color FromPacked(std::uint32_t rgba) {
    // Each cast keeps only the low eight bits of the shifted value, so no masks are needed.
    return Color::FromRgba8(static_cast<std::uint8_t>(rgba >> 24),
                            static_cast<std::uint8_t>(rgba >> 16),
                            static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba));
}

} // namespace

std::optional<Color> Color::Parse(std::string_view text) {
    // The length is tested first, so text[0] is not read from an empty string.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
        return std::nullopt;
    }
    std::uint32_t packed = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const int digit = engine::HexDigitValue(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up by four bits; eight digits fill the 32 bits
        // exactly.
        packed = (packed << 4) | static_cast<std::uint32_t>(digit);
    }
    if (text.size() == 7) {
        // Without alpha digits the colour is opaque: "#ff8000" gives 0xff8000, then 0xff8000ff.
        packed = (packed << 8) | 0xffu;
    }
    return FromPacked(packed);
}

std::optional<Color> Color::FromName(std::string_view name) {
    for (const NamedColor& named : kNamedColors) {
        if (named.name == name) {
            return FromPacked(named.rgba);
        }
    }
    return std::nullopt;
}

Color Color::FromRgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
}

std::array<std::uint8_t, 4> Color::ToRgba8() const {
    return {ToByte(r), ToByte(g), ToByte(b), ToByte(a)};
}

} // namespace ui
