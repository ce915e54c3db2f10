#pragma once

namespace engine {
class Engine;
}

namespace ui {

// Makes the toolkit's component types known to scene data and teaches the engine's resources
// to load pictures (PNG, JPEG) and fonts by name.
void RegisterUiTypes(engine::Engine& engine);

} // namespace ui
