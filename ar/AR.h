#pragma once

#include "interface/InterfaceManager.h"
#include "platform/base/Ref.h"
#include "platform/tracking/ArSceneBase.h"
#include "platform/tracking/CameraBackground.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/Button.h"

#include <map>
#include <set>
#include <string>

// The camera scene's controller: registers the scene's image targets, feeds their tracker data
// to the tracker, starts the camera once the data is in, and every frame shows the plates found
// in it at their poses while every other target stays hidden.
class AR : public engine::ComponentOf<AR, tracking::ArSceneBase> {
public:
    static constexpr std::string_view kTypeName = "AR";
    static void Describe(engine::TypeBuilder<AR>& t) {
        t.Field("topBar", &AR::topBar);
        t.Field("loadingPanel", &AR::loadingPanel);
        t.Field("closeButton", &AR::closeButton);
        t.Field("extractPackagedData", &AR::extractPackagedData);
        t.Method("ShowTopBar", &AR::ShowTopBar);
        t.Method("SetNormalMode", &AR::SetNormalMode);
        t.Method("SetExtendedMode", &AR::SetExtendedMode);
        t.Method("SetMultiMode", &AR::SetMultiMode);
    }

    base::Ref<engine::SceneObject> topBar;
    base::Ref<engine::SceneObject> loadingPanel;
    base::Ref<ui::Button> closeButton;
    // Packaged files sit inside the app's archive and must be copied out before the tracker
    // can read them (the phone build); on the desktop they are read in place.
    bool extractPackagedData = false;

    std::map<std::string, base::Ref<tracking::ImageTarget>> imageTrackablesMap;
    base::Ref<tracking::CameraBackground> cameraBackground;
    float hideTopBarCount = 0.0f;
    base::Ref<InterfaceManager> interfaceManager;
    bool _cameraStarted = false;
    bool trackersExtracted = false;

    void AddTrackerData();
    void DisableAllTrackables();
    void ShowTopBar();
    void SetNormalMode();
    void SetExtendedMode();
    void SetMultiMode();
    // Leaves the camera scene for the screen that opened it.
    void Close();

    int TrackersExtractCount() const { return trackersExtractCount_; }

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnAppPause(bool paused) override;
    void OnDestroy() override;

private:
    void CountTracker();
    // Tells the visitor on the top bar, for as long as the scene is open, that the camera could
    // not be opened or that tracker data could not be read.
    void ShowMessage(const std::string& key);
    void AddAndLoad(const std::string& path);
    int trackersExtractCount_ = 0;
    bool messageShown_ = false;
    // A packaged data file could not be copied out of the app.
    bool extractFailed_ = false;
    // Plates already announced in the log since the scene opened.
    std::set<std::string> seen_;
};
