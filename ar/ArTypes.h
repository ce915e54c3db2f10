#pragma once

namespace engine {
class Engine;
}

// Makes the AR and video component types known to scene data.
void RegisterArTypes(engine::Engine& engine);
