/*
 * Works out which cached video belongs to a target and ties its playback to the visibility of the
 * plane's mesh. OnCreate finds the plane and its two possible players and gives both the same
 * address. OnFirstFrame turns the plane to suit the enabled player, and OnFrame starts or stops
 * that player; the video surface takes precedence if both are enabled. Loading a surface can take
 * several frames, so it runs as a task, and loadingVideo keeps OnFrame from starting a second one.
 */
#include "ar/TargetConfig.h"

#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/MeshFilter.h"
#include "platform/engine/Transform.h"
#include "platform/ui/VideoPicture.h"

#include <filesystem>

namespace {

// Adds a transform when there is none, so callers get one to write to either way.
engine::Transform& TransformOf(engine::SceneObject& object) {
    if (auto* t = object.GetComponent<engine::Transform>()) {
        return *t;
    }
    return object.AddComponent<engine::Transform>();
}

} // namespace

// Copies the text between matches and puts stem in place of each match: "ImageTarget001" with
// "Aves_plate" gives "Aves_plate001". A name without the word comes back unchanged. The search
// goes on after each match in objectName, so the inserted text is not searched.
std::string TargetConfig::VideoName(const std::string& objectName, const std::string& stem) {
    static constexpr std::string_view kWord = "ImageTarget";
    std::string name;
    std::size_t from = 0;
    for (std::size_t at = objectName.find(kWord); at != std::string::npos;
         at = objectName.find(kWord, from)) {
        name.append(objectName, from, at - from).append(stem);
        from = at + kWord.size();
    }
    return name.append(objectName, from);
}

void TargetConfig::OnCreate() {
    engine::SceneObject* plane = Object().FindChild("VideoPlane");
    if (plane == nullptr) {
        engine::Console::Error("TargetConfig on " + Object().Name() + ": no child \"VideoPlane\"");
        // The references stay empty, so the later hooks find no player and do nothing.
        return;
    }
    videoPlane = base::Ref<engine::SceneObject>(plane);
    videoMesh = base::Ref<engine::MeshRenderer>(plane->GetComponent<engine::MeshRenderer>());
    mediaPlayer = base::Ref<ui::VideoSurface>(plane->GetComponent<ui::VideoSurface>());
    videoPlayer = base::Ref<ui::EngineVideoPlayer>(plane->GetComponent<ui::EngineVideoPlayer>());
    ui::AttachVideoPicture(*plane);
    address_ = "file://" + VideoManager::GetBaseVideoPath() +
               VideoName(Object().Name(), fileString) + ".mp4";
    if (ui::VideoSurface* media = mediaPlayer.Get()) {
        media->fileName = address_;
    }
    if (ui::EngineVideoPlayer* player = videoPlayer.Get()) {
        player->url = address_;
    }
}

void TargetConfig::OnFirstFrame() {
    engine::SceneObject* plane = videoPlane.Get();
    if (plane == nullptr) {
        return;
    }
    ui::VideoSurface* media = mediaPlayer.Get();
    ui::EngineVideoPlayer* player = videoPlayer.Get();
    if (media != nullptr && media->IsEnabled()) {
        TransformOf(*plane).SetLocalEulerAngles(90.0f, 0.0f, 0.0f);
    } else if (player != nullptr && player->IsEnabled()) {
        TransformOf(*plane).SetLocalEulerAngles(-90.0f, 0.0f, 0.0f);
        player->prepareCompleted.AddFor(*this, [this](ui::EngineVideoPlayer* prepared) {
            engine::SceneObject* target = videoPlane.Get();
            if (target == nullptr || prepared->Width() <= 0) {
                return;
            }
            engine::Transform& t = TransformOf(*target);
            // The height follows the width so the picture keeps its shape: an x scale of 2 with a
            // 1920 by 1080 video gives a y scale of 1.125. The width test above rules out a
            // division by zero.
            t.localScale.y = t.localScale.x * static_cast<float>(prepared->Height()) /
                             static_cast<float>(prepared->Width());
            if (auto* filter = target->GetComponent<engine::MeshFilter>()) {
                filter->mesh = quadReversed;
            } else {
                target->AddComponent<engine::MeshFilter>().mesh = quadReversed;
            }
        });
    }
}

void TargetConfig::OnFrame() {
    const engine::MeshRenderer* mesh = videoMesh.Get();
    const bool visible = mesh != nullptr && mesh->IsEnabled();
    ui::VideoSurface* media = mediaPlayer.Get();
    ui::EngineVideoPlayer* player = videoPlayer.Get();
    if (media != nullptr && media->IsEnabled()) {
        if (visible) {
            if (media->GetState() == ui::VideoSurface::State::NotReady && !loadingVideo) {
                loadingVideo = true;
                StartTask(LoadVideo());
            }
        } else {
            // Read before Stop, which may change it: only a surface that was playing is unloaded.
            const ui::VideoSurface::State was = media->GetState();
            media->Stop();
            if (was == ui::VideoSurface::State::Playing) {
                media->Unload();
            }
        }
    } else if (player != nullptr && player->IsEnabled()) {
        if (visible) {
            if (!player->IsPlaying()) {
                player->Play();
            }
        } else {
            player->Stop();
        }
    }
}

engine::FrameTask TargetConfig::LoadVideo() {
    ui::VideoSurface* media = mediaPlayer.Get();
    if (media == nullptr) {
        loadingVideo = false;
        co_return;
    }
    media->Load();
    media->Play();
    for (;;) {
        // Looked up again after each wait, since the surface may be gone by the next frame.
        media = mediaPlayer.Get();
        if (media == nullptr || media->GetState() != ui::VideoSurface::State::NotReady) {
            break;
        }
        co_await engine::NextFrame();
    }
    // Cleared whatever the result, so OnFrame can start a new load when the surface is not ready
    // again.
    loadingVideo = false;
    // A cached copy that does not open is damaged: it is fetched again, once per target, and
    // a later visit to the scene plays the fresh copy.
    if (media != nullptr && media->GetState() == ui::VideoSurface::State::Error &&
        !reportedUnplayable_) {
        reportedUnplayable_ = true;
        if (VideoManager* videos = AppManager::GetInstance()->GetVideoManager()) {
            videos->Unplayable(std::filesystem::path(address_).stem().string());
        }
    }
}
