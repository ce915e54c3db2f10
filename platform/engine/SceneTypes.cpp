/*
 * Registers component types under their names, Renderer as well as the MeshRenderer derived from
 * it. Run it before building scenes that use them, since the loader rejects unknown types.
 */
#include "platform/engine/SceneTypes.h"

#include "platform/engine/Collider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MeshFilter.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/SceneCamera.h"
#include "platform/engine/Transform.h"

namespace engine {

void RegisterSceneTypes(Engine& engine) {
    TypeRegistry& types = engine.Types();
    types.Register<Transform>();
    types.Register<SceneCamera>();
    types.Register<MeshFilter>();
    types.Register<Renderer>();
    types.Register<MeshRenderer>();
    types.Register<Collider>();
}

} // namespace engine
