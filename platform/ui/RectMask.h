#pragma once

#include "platform/engine/TypeBuilder.h"

namespace ui {

// Clips the drawing of its object's descendants, and the pointer's reach to them, to its
// rectangle (a scroll view's viewport).
class RectMask : public engine::ComponentOf<RectMask> {
public:
    static constexpr std::string_view kTypeName = "RectMask";
};

} // namespace ui
