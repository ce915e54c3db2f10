/*
 * Registers the tracking types first, then the AR and video components, all with the one engine
 * passed in; a scene can use these types only after this has run.
 */
#include "ar/ArTypes.h"

#include "ar/AR.h"
#include "ar/CopyCameraSettings.h"
#include "ar/PinchZoom.h"
#include "ar/Player.h"
#include "ar/TargetConfig.h"
#include "ar/VideoManager.h"
#include "platform/engine/Engine.h"
#include "platform/tracking/TrackingTypes.h"

void RegisterArTypes(engine::Engine& engine) {
    tracking::RegisterTrackingTypes(engine);
    engine::TypeRegistry& types = engine.Types();
    types.Register<AR>();
    types.Register<PinchZoom>();
    types.Register<TargetConfig>();
    types.Register<CopyCameraSettings>();
    types.Register<Player>();
    types.Register<VideoManager>();
}
