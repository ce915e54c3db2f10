#pragma once

namespace engine {
class Engine;
}

// Makes the file store's and download queue's component types known to scene data.
void RegisterFileTypes(engine::Engine& engine);
