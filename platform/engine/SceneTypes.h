#pragma once

namespace engine {

class Engine;

// Makes the 3D scene's component types (transform, camera, meshes, renderers, colliders) known
// to scene data.
void RegisterSceneTypes(Engine& engine);

} // namespace engine
