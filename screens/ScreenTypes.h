#pragma once

namespace engine {
class Engine;
}

// Makes the app screens' component types known to scene data.
void RegisterScreenTypes(engine::Engine& engine);
