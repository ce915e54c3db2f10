#pragma once

namespace engine {
class Engine;
}

namespace app {

// Makes every component type of the toolkit and of the app known to scene data.
void RegisterAppTypes(engine::Engine& engine);

} // namespace app
