#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

// An 8-bit coverage bitmap (a rasterised glyph): 0 is empty, 255 fully covered, rows from the
// top, no padding.
struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;

    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint8_t At(int x, int y) const {
        return coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)];
    }
};

} // namespace ui
