#pragma once

namespace engine {
class Engine;
}

// Makes the server clients' component types known to scene data.
void RegisterServerTypes(engine::Engine& engine);
