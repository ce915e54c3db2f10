#pragma once

#include "platform/engine/TypeBuilder.h"

namespace engine {

// A touchable volume of a 3D object; switched off together with its renderers while the object
// is out of sight.
class Collider : public ComponentOf<Collider> {
public:
    static constexpr std::string_view kTypeName = "Collider";
    static void Describe(TypeBuilder<Collider>&) {}
};

} // namespace engine
