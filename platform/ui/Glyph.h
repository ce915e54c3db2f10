#pragma once

#include "platform/ui/AlphaMask.h"
#include "platform/ui/CharacterInfo.h"

namespace ui {

// A rasterised character: its metrics and its coverage bitmap. The bitmap's top-left pixel
// sits at (pen x + info.minX, baseline - info.maxY).
struct Glyph {
    CharacterInfo info;
    AlphaMask mask;
};

} // namespace ui
