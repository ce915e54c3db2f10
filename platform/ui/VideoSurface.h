#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/media/VideoTexturePlayer.h"
#include "platform/ui/RawImage.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

// The video-texture player as a component: it plays a local video file ("file://" + path) and
// puts the picture due at the engine's clock time on a raw image (its `surface`, or the raw
// image on its own object). The player's states and operations are passed through.
class VideoSurface : public engine::ComponentOf<VideoSurface> {
public:
    static constexpr std::string_view kTypeName = "VideoSurface";
    static void Describe(engine::TypeBuilder<VideoSurface>& t) {
        t.Field("surface", &VideoSurface::surface);
        t.Field("fileName", &VideoSurface::fileName);
        t.Field("autoPlay", &VideoSurface::autoPlay);
        t.Field("playAudio", &VideoSurface::playAudio);
    }

    using State = media::VideoTexturePlayer::State;

    base::Ref<RawImage> surface;
    // The address the next Load() opens.
    std::string fileName;
    bool autoPlay = false;
    // Plays the video's sound through the device (a device without sound output ignores it).
    bool playAudio = true;
    // Called once when the video reaches its end.
    std::function<void()> onEnd;

    void Load(const std::string& address);
    void Load() { Load(fileName); }
    void Unload() { player_.Unload(); }
    void Play() { player_.Play(); }
    void Pause() { player_.Pause(); }
    void Stop() { player_.Stop(); }
    void Seek(std::int64_t milliseconds) { player_.Seek(milliseconds); }
    State GetState() const { return player_.GetState(); }
    std::int64_t PositionMs() const { return player_.PositionMs(); }
    std::int64_t DurationMs() const { return player_.DurationMs(); }
    int Width() const { return player_.Width(); }
    int Height() const { return player_.Height(); }
    std::shared_ptr<const media::Image> Frame() const { return player_.FrameDueNow(); }
    media::VideoTexturePlayer& Player() { return player_; }

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnAppPause(bool paused) override;
    void OnDisable() override;

private:
    RawImage* Target() const;
    media::VideoTexturePlayer player_;
    void StartSound();
    bool pausedByApp_ = false;
    bool soundOn_ = false;
};

} // namespace ui
