#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EngineVideoPlayer.h"
#include "platform/ui/VideoSurface.h"

#include <string>

// Plays an image target's own video on its "VideoPlane" while the plate is tracked, and stops
// it when the plate is lost. The video is the cached copy named after the target, with
// "ImageTarget" in the target's name replaced by fileString.
class TargetConfig : public engine::ComponentOf<TargetConfig> {
public:
    static constexpr std::string_view kTypeName = "TargetConfig";
    static void Describe(engine::TypeBuilder<TargetConfig>& t) {
        t.Field("fileString", &TargetConfig::fileString);
        t.Field("quadReversed", &TargetConfig::quadReversed);
    }

    std::string fileString = "Aves_plate";
    // The mesh the plane gets when the engine's video player is the one in use.
    std::string quadReversed = "QuadReversed";

    base::Ref<engine::SceneObject> videoPlane;
    base::Ref<engine::MeshRenderer> videoMesh;
    base::Ref<ui::VideoSurface> mediaPlayer;
    base::Ref<ui::EngineVideoPlayer> videoPlayer;
    bool loadingVideo = false;

    // The video name for a target object name.
    static std::string VideoName(const std::string& objectName, const std::string& stem);
    const std::string& Address() const { return address_; }

    engine::FrameTask LoadVideo();

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    std::string address_;
    bool reportedUnplayable_ = false;
};
