#pragma once

namespace engine {
class Engine;
}

namespace tracking {

// Makes the AR components (scene base, image targets, camera background) and the 3D scene
// types known to scene data.
void RegisterTrackingTypes(engine::Engine& engine);

} // namespace tracking
