#pragma once

namespace engine {
class Engine;
}

// Makes the screen registry's and screen bases' component types known to scene data.
void RegisterInterfaceTypes(engine::Engine& engine);
