#pragma once

#include "platform/engine/TypeBuilder.h"

#include <string>

// Marks a label with the name of the icon it shows; screens may read it, nothing acts on it.
class SetIconFont : public engine::ComponentOf<SetIconFont> {
public:
    static constexpr std::string_view kTypeName = "SetIconFont";
    static void Describe(engine::TypeBuilder<SetIconFont>& t) {
        t.Field("iconName", &SetIconFont::iconName);
    }

    std::string iconName;
};
