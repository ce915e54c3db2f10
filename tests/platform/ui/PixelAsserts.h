/*
 * Helpers for tests that build tiny images and check single pixels. SolidImage and SetPixel write
 * test data, PixelAt reads it back as ints, and PixelNear compares it and uses Describe to word a
 * failure. Channels are in the order red, green, blue, alpha throughout.
 */
#pragma once

#include "platform/media/Image.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace ui::testing {

using Rgba = std::array<int, 4>;

// Widens the bytes to int, so PixelNear can subtract them without wrapping below zero.
inline Rgba PixelAt(const media::Image& image, int x, int y) {
    const std::uint8_t* p = image.Pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline std::string Describe(const Rgba& c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
           "," + std::to_string(c[3]) + ")";
}

// Each channel within the tolerance; 8-bit blending may round either way by one step.
inline ::testing::AssertionResult PixelNear(const media::Image& image, int x, int y,
                                            const Rgba& expected, int tolerance = 1) {
    // Stops at the first channel out of range but prints the whole pixel, so one message shows the
    // full difference. Pass a tolerance of 0 for an exact match.
    const Rgba actual = PixelAt(image, x, y);
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[static_cast<std::size_t>(i)] - expected[static_cast<std::size_t>(i)]) >
            tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << "," << y << ") is " << Describe(actual) << ", expected "
                   << Describe(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

inline media::Image SolidImage(int width, int height, const Rgba& c) {
    media::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.Pixel(x, y);
            for (int i = 0; i < 4; ++i) {
                // The cast keeps the low eight bits, so channels must be 0 to 255; 256 would be
                // stored as 0.
                p[i] = static_cast<std::uint8_t>(c[static_cast<std::size_t>(i)]);
            }
        }
    }
    return image;
}

inline void SetPixel(media::Image& image, int x, int y, const Rgba& c) {
    std::uint8_t* p = image.Pixel(x, y);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(c[static_cast<std::size_t>(i)]);
    }
}

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

} // namespace ui::testing
