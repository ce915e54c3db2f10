#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace engine {

// Scene data is a few levels deep; a file nested far deeper is refused instead of being built,
// since copying or walking such a value recurses once per level.
inline constexpr int kMaxJsonDepth = 128;

struct BoundedJson {
    // Discarded when the text is not JSON or is nested too deep.
    nlohmann::json value;
    bool tooDeep = false;
};

// Parses the text, dropping every container deeper than `maxDepth` unbuilt.
BoundedJson ParseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth);

} // namespace engine
