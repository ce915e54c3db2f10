#include "platform/ui/VideoSurface.h"

#include "platform/engine/Engine.h"

namespace ui {

void VideoSurface::OnCreate() {
    player_.endReached = [this] {
        if (onEnd) {
            onEnd();
        }
    };
}

void VideoSurface::Load(const std::string& address) {
    player_.SetAutoPlay(autoPlay);
    player_.Load(address);
}

RawImage* VideoSurface::Target() const {
    if (RawImage* target = surface.Get()) {
        return target;
    }
    return Object().GetComponent<RawImage>();
}

void VideoSurface::OnFrame() {
    player_.SetAutoPlay(autoPlay);
    player_.Update(GetEngine().Time().time);
    if (RawImage* target = Target()) {
        auto frame = player_.FrameDueNow();
        if (frame && frame != target->Texture()) {
            target->SetTexture(std::move(frame));
        }
    }
}

void VideoSurface::OnAppPause(bool paused) {
    // A video in the background does not run on; it goes on where it was when the app returns.
    if (paused && player_.GetState() == State::Playing) {
        player_.Pause();
        pausedByApp_ = true;
    } else if (!paused && pausedByApp_) {
        pausedByApp_ = false;
        player_.Play();
    }
}

} // namespace ui
