#include "platform/ui/VideoPicture.h"

#include "platform/engine/MeshRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EngineVideoPlayer.h"
#include "platform/ui/VideoSurface.h"

namespace ui {

void AttachVideoPicture(engine::SceneObject& object) {
    auto* mesh = object.GetComponent<engine::MeshRenderer>();
    if (mesh == nullptr || mesh->picture) {
        return;
    }
    // The renderer that holds this lives on the object, so the object outlives the call.
    mesh->picture = [on = &object]() -> std::shared_ptr<const media::Image> {
        if (const auto* surface = on->GetComponent<VideoSurface>();
            surface && surface->IsEnabled()) {
            return surface->Frame();
        }
        if (const auto* player = on->GetComponent<EngineVideoPlayer>();
            player && player->IsEnabled()) {
            return player->Frame();
        }
        return nullptr;
    };
}

} // namespace ui
