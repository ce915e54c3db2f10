/*
 * Drives a media player from the component's frame callback and passes its current picture to a
 * raw image.
 */
#include "platform/ui/EngineVideoPlayer.h"

#include "platform/engine/Engine.h"
#include "platform/ui/VideoPicture.h"

namespace ui {

void EngineVideoPlayer::OnCreate() {
    AttachVideoPicture(Object());
    player_.prepared = [this](media::VideoPlayer&) { prepareCompleted.Invoke(this); };
}

void EngineVideoPlayer::Play() {
    // The address is handed over only when it changed, so a repeated Play keeps the one already
    // set.
    if (player_.Address() != url) {
        player_.SetAddress(url);
    }
    player_.Play();
}

void EngineVideoPlayer::OnFrame() {
    player_.Update(GetEngine().Time().time);
    RawImage* target = surface.Get() != nullptr ? surface.Get() : Object().GetComponent<RawImage>();
    if (target != nullptr) {
        auto frame = player_.FrameDueNow();
        // Skips the texture change while the same frame is still due.
        if (frame && frame != target->Texture()) {
            target->SetTexture(std::move(frame));
        }
    }
}

} // namespace ui
