/*
 * Delegates the scene types to the engine's own registration, then adds three AR types to the same
 * engine's registry, so callers need just one call.
 */
#include "platform/tracking/TrackingTypes.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneTypes.h"
#include "platform/tracking/ArSceneBase.h"
#include "platform/tracking/CameraBackground.h"
#include "platform/tracking/ImageTarget.h"

namespace tracking {

void RegisterTrackingTypes(engine::Engine& engine) {
    engine::RegisterSceneTypes(engine);
    engine::TypeRegistry& types = engine.Types();
    types.Register<ArSceneBase>();
    types.Register<ImageTarget>();
    types.Register<CameraBackground>();
}

} // namespace tracking
