/*
 * Drives a video player from the engine's callbacks: each frame advances it to the engine's time,
 * connects its sound once it plays, and hands a new picture to the raw image.
 */
#include "platform/ui/VideoSurface.h"

#include "platform/engine/Engine.h"
#include "platform/media/VideoAudioQueue.h"
#include "platform/ui/VideoPicture.h"

namespace ui {

void VideoSurface::OnCreate() {
    AttachVideoPicture(Object());
    // onEnd is looked up when the video ends, so it may be set or replaced after creation.
    player_.endReached = [this] {
        if (onEnd) {
            onEnd();
        }
    };
}

void VideoSurface::Load(const std::string& address) {
    player_.SetAutoPlay(autoPlay);
    player_.SetAudioEnabled(playAudio);
    player_.Load(address);
    // Lets OnFrame connect the new video's sound queue.
    soundOn_ = false;
}

void VideoSurface::StartSound() {
    const std::shared_ptr<media::VideoAudioQueue> queue = player_.Audio();
    // soundOn_ stays false here, so OnFrame tries again on the next frame while the video plays.
    if (!playAudio || !queue || queue->Channels() <= 0) {
        return;
    }
    // The callback holds its own share of the queue, which therefore lives as long as the device
    // keeps the callback.
    GetEngine().GetDevice().SetAudioSource({queue->Channels(), queue->SampleRate(),
                                            [queue](std::span<float> out) { queue->Pull(out); }});
    soundOn_ = true;
}

void VideoSurface::OnDisable() {
    if (soundOn_) {
        GetEngine().GetDevice().SetAudioSource({});
        soundOn_ = false;
    }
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
    if (!soundOn_ && player_.GetState() == State::Playing) {
        StartSound();
    }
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
        // Remembered so that only a video stopped by the app's pause resumes; one paused
        // beforehand stays paused.
        pausedByApp_ = true;
    } else if (!paused && pausedByApp_) {
        pausedByApp_ = false;
        player_.Play();
    }
}

} // namespace ui
