#pragma once

#include "platform/base/Result.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class Engine;
class SceneObject;

// Builds object trees from scene data, off-scene: nothing is attached and no hook runs until
// the whole tree is built and every reference in it resolved, so a bad file leaves nothing
// half-made. An object is
//   {"name": N, "active": B, "keep": B,
//    "components": [{"type": T, "enabled": B, "fields": {F: V}}], "children": [...]}
// with everything but "name" optional.
class SceneLoader {
public:
    struct Tree {
        std::vector<std::unique_ptr<SceneObject>> roots;
        std::vector<SceneObject*> kept; // roots marked "keep"
    };

    // `source` starts every error text: "scene file 'x.json'", "template 'Panel'".
    static base::Result<Tree> Build(Engine& engine, const nlohmann::json& objects,
                                    const std::string& source);
    static base::Result<Tree> BuildFile(Engine& engine, const std::string& file);
};

} // namespace engine
