#pragma once

#include "platform/engine/TypeBuilder.h"

namespace engine {

// Anything that draws its scene object in the 3D view; the object is drawn only while the
// renderer is enabled.
class Renderer : public ComponentOf<Renderer> {
public:
    static constexpr std::string_view kTypeName = "Renderer";
    static void Describe(TypeBuilder<Renderer>&) {}
};

} // namespace engine
