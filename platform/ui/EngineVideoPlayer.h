#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/RawImage.h"

#include <memory>
#include <string>

namespace ui {

// The engine's own video player as a component: an address, play and stop, and a prepared
// event once the picture size is known. Its picture goes to `surface` or the raw image on its
// own object.
class EngineVideoPlayer : public engine::ComponentOf<EngineVideoPlayer> {
public:
    static constexpr std::string_view kTypeName = "EngineVideoPlayer";
    static void Describe(engine::TypeBuilder<EngineVideoPlayer>& t) {
        t.Field("url", &EngineVideoPlayer::url);
        t.Field("surface", &EngineVideoPlayer::surface);
    }

    std::string url;
    base::Ref<RawImage> surface;
    engine::Event<EngineVideoPlayer*> prepareCompleted;

    void Play();
    void Stop() { player_.Stop(); }
    bool IsPlaying() const { return player_.IsPlaying(); }
    int Width() const { return player_.Width(); }
    int Height() const { return player_.Height(); }
    std::shared_ptr<const media::Image> Frame() const { return player_.FrameDueNow(); }

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    media::VideoPlayer player_;
};

} // namespace ui
