/*
 * Runs the camera scene: it gathers the image targets by name, brings in their tracker data, and
 * passes what the tracker finds on to them frame by frame. Data that needs no extraction is added
 * at once; the rest comes through tasks whose callbacks count towards `trackersExtracted`. Once
 * that is set and the session has finished loading, OnFrame does its one-time start, marked by
 * `_cameraStarted`, and reports a missing camera or missing data. Pausing and destroying consult
 * the same flag before they stop the camera.
 */
#include "ar/AR.h"

#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "localization/Localize.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/tracking/AssetExtraction.h"
#include "server/ServerConfig.h"

void AR::OnCreate() {
    ArSceneBase::OnCreate();
    cameraBackground =
        base::Ref<tracking::CameraBackground>(GetEngine().FindFirst<tracking::CameraBackground>());
}

void AR::OnFirstFrame() {
    ContentManager::CleanMemory();
    device::Device& device = GetEngine().GetDevice();
    device.SetKeepAwake(true);
    // Without an AppManager the reference stays empty, and Close then changes no screen.
    if (AppManager* app = AppManager::GetInstance()) {
        interfaceManager = base::Ref<InterfaceManager>(app->GetInterfaceManager());
    }
    if (ui::Button* close = closeButton.Get()) {
        close->onClick.AddFor(*this, [this] { Close(); });
    }
    device.SetVSync(false);
    device.SetTargetFrameRate(60);
    // The map must be complete before AddTrackerData walks it, because CountTracker measures its
    // progress against the map's size.
    imageTrackablesMap.clear();
    for (tracking::ImageTarget* target : GetEngine().FindAll<tracking::ImageTarget>()) {
        // Names are unique in a well-made scene; a second target of a name is left out, loudly.
        if (!imageTrackablesMap
                 .emplace(target->targetName, base::Ref<tracking::ImageTarget>(target))
                 .second) {
            engine::Console::Warning("AR: a second image target is named '" + target->targetName +
                                     "'; only the first is tracked");
        }
    }
    _cameraStarted = false;
    Session().StartTracker();
    AddTrackerData();
    StartCamera();
    if (engine::SceneObject* panel = loadingPanel.Get()) {
        panel->SetActive(true);
    }
}

// Must be called once for each target, whether its data came, failed or was not needed. A missed
// call would leave the count short and the loading panel up; with three targets, the third call
// sets the flag.
void AR::CountTracker() {
    ++trackersExtractCount_;
    if (trackersExtractCount_ >= static_cast<int>(imageTrackablesMap.size())) {
        trackersExtracted = true;
    }
}

void AR::AddAndLoad(const std::string& path) {
    Session().AddTrackerData(path);
    Session().LoadTrackerData();
}

void AR::AddTrackerData() {
    trackersExtractCount_ = 0;
    toFetch_.clear();
    // With no targets CountTracker is not called at all, so the flag is set here or OnFrame would
    // wait for ever.
    if (imageTrackablesMap.empty()) {
        trackersExtracted = true;
    }
    const std::string packaged = ContentManager::PackagedAssetsPath();
    for (auto& [name, ref] : imageTrackablesMap) {
        tracking::ImageTarget* target = ref.Get();
        if (target == nullptr || target->dataFile.empty()) {
            CountTracker();
        } else if (target->storage == tracking::ImageTarget::Storage::AbsolutePath) {
            AddAndLoad(target->dataFile);
            CountTracker();
        } else if (tracking::IsPackagedAddress(packaged)) {
            // Only queued here; the target is counted when its extraction reports back.
            toFetch_.push_back(target->dataFile);
        } else if (extractPackagedData) {
            StartExtraction(packaged, target->dataFile);
        } else {
            AddAndLoad(packaged + "/" + target->dataFile);
            CountTracker();
        }
    }
    // Fetched a few at a time, so that each file's time limit is its own and not the queue's.
    for (int i = 0; i < kFetchesAtOnce; ++i) {
        // Each round starts one chain, which takes the next name when its current file is done.
        // Rounds beyond the queue's length return at once.
        FetchNext(packaged);
    }
}

void AR::FetchNext(const std::string& packaged) {
    if (toFetch_.empty()) {
        return;
    }
    // Copied, not referenced, because pop_front destroys the element.
    const std::string name = toFetch_.front();
    toFetch_.pop_front();
    StartExtraction(packaged, name, [this, packaged] { FetchNext(packaged); });
}

void AR::StartExtraction(const std::string& packaged, const std::string& name,
                         std::function<void()> then) {
    StartTask(tracking::ExtractAsset(
        packaged, ContentManager::DocumentsPath(), name,
        [this, then = std::move(then)](const std::string& path) {
            if (!path.empty()) {
                AddAndLoad(path);
            } else {
                // The flag only selects the message shown at the start. The target is still
                // counted below, so one lost file does not hold up the scene.
                extractFailed_ = true;
            }
            CountTracker();
            if (then) {
                then();
            }
        },
        ServerConfig::Get().HttpOptions()));
}

void AR::DisableAllTrackables() {
    for (auto& [name, ref] : imageTrackablesMap) {
        if (tracking::ImageTarget* target = ref.Get()) {
            target->TrackFail();
        }
    }
}

void AR::OnFrame() {
    // Every target begins the frame as not found, and those in the tracker's state are marked
    // found again further down. An early return therefore leaves them all not found.
    DisableAllTrackables();
    tracking::ArSession& session = Session();
    if (!session.IsTrackerDataLoadCompleted()) {
        return;
    }
    // A finished load says nothing of files still being extracted, so both conditions are needed
    // before the one-time start.
    if (!_cameraStarted && trackersExtracted) {
        for (const std::string& error : session.LoadErrors()) {
            engine::Console::Error("AR: " + error);
        }
        engine::Console::Log(
            "AR: tracker data in for " + std::to_string(session.Tracker().TargetCount()) +
            " plates; " +
            (session.TracksOnThread() ? "tracked beside the frame" : "tracked in the frame"));
        StartCamera();
        _cameraStarted = true;
        if (engine::SceneObject* panel = loadingPanel.Get()) {
            panel->SetActive(false);
        }
        // The bar holds one message, so a missing camera takes precedence over missing data.
        if (!session.CameraRunning()) {
            ShowMessage("ar.no_camera");
        } else if (extractFailed_ || !session.LoadErrors().empty()) {
            ShowMessage("ar.no_data");
        }
    }
    const tracking::ArFrame* state =
        session.UpdateTrackingState(GetEngine().Time().time, CameraWorld());
    if (state == nullptr) {
        return;
    }
    if (tracking::CameraBackground* background = cameraBackground.Get()) {
        background->UpdateImage(*state);
    }
    for (const tracking::ArTrackable& found : state->trackables) {
        auto it = imageTrackablesMap.find(found.name);
        if (it == imageTrackablesMap.end()) {
            continue;
        }
        if (tracking::ImageTarget* target = it->second.Get()) {
            target->TrackSuccess(found.id, found.name, found.pose);
            // insert reports true only when the name is new to `seen_`, so a plate is logged once
            // however many frames it stays in view.
            if (seen_.insert(found.name).second) {
                engine::Console::Log("AR: recognised plate " + found.name);
            }
        }
    }
    engine::SceneObject* bar = topBar.Get();
    // Only frames that got a tracking state reach this countdown. From the 5 seconds set by
    // ShowTopBar, a frame of 0.02 s leaves 4.98, and the bar goes after about 250 such frames.
    if (bar != nullptr && bar->ActiveSelf() && !messageShown_) {
        hideTopBarCount -= static_cast<float>(GetEngine().Time().deltaTime);
        if (hideTopBarCount <= 0.0f) {
            bar->SetActive(false);
        }
    }
}

void AR::ShowMessage(const std::string& key) {
    // The message stays on the bar: the frame loop no longer counts it down.
    messageShown_ = true;
    engine::SceneObject* bar = topBar.Get();
    if (bar == nullptr) {
        return;
    }
    if (auto* label = bar->GetComponentInChildren<Localize>(true)) {
        // The key itself changes, so a language change keeps the message.
        label->key = key;
        label->SetText(label->key);
    }
    // The countdown may have hidden the bar before the message came, so it is switched on again.
    bar->SetActive(true);
}

// Each call restarts the full 5 seconds instead of adding to what is left.
void AR::ShowTopBar() {
    hideTopBarCount = 5.0f;
    if (engine::SceneObject* bar = topBar.Get()) {
        bar->SetActive(true);
    }
}

// The mode setters act directly on the session; OnDestroy puts it back to this mode.
void AR::SetNormalMode() {
    Session().SetTrackingMode(tracking::TrackingMode::Normal);
}

void AR::SetExtendedMode() {
    Session().SetTrackingMode(tracking::TrackingMode::Extended);
}

void AR::SetMultiMode() {
    Session().SetTrackingMode(tracking::TrackingMode::MultiTarget);
}

void AR::Close() {
    ContentManager::CleanMemory();
    if (InterfaceManager* manager = interfaceManager.Get()) {
        manager->SetPreviousInterface();
    }
}

// Resuming reverses the order of pausing: the tracker stops before the camera and starts after it.
// The camera is left alone here until the one-time start in OnFrame has happened.
void AR::OnAppPause(bool paused) {
    if (paused) {
        Session().StopTracker();
        if (_cameraStarted) {
            StopCamera();
        }
        return;
    }
    if (_cameraStarted) {
        StartCamera();
    }
    Session().StartTracker();
}

// As in a pause, the tracker is stopped before the camera; here it is also destroyed in between.
void AR::OnDestroy() {
    imageTrackablesMap.clear();
    Session().SetTrackingMode(tracking::TrackingMode::Normal);
    Session().StopTracker();
    Session().DestroyTracker();
    if (_cameraStarted) {
        StopCamera();
    }
}
