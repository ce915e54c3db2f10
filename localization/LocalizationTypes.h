#pragma once

namespace engine {
class Engine;
}

// Makes the texts' and styles' component types known to scene data.
void RegisterLocalizationTypes(engine::Engine& engine);
