#pragma once

#include "platform/engine/TypeBuilder.h"

#include <string>

namespace engine {

// Which mesh a mesh renderer draws, by name (see Mesh::Builtin).
class MeshFilter : public ComponentOf<MeshFilter> {
public:
    static constexpr std::string_view kTypeName = "MeshFilter";
    static void Describe(TypeBuilder<MeshFilter>& t) { t.Field("mesh", &MeshFilter::mesh); }

    std::string mesh = "Quad";
};

} // namespace engine
