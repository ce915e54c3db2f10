#pragma once

namespace engine {
class Engine;
}

// Makes the root's, debug panel's and back key's component types known to scene data.
void RegisterCoreTypes(engine::Engine& engine);
