#pragma once

#include <string>

// What a scene change behind the loading overlay asks of the screens, which live above core:
// the overlay shown, and the scene left recorded so that the back key returns to it.
class SceneChangeScreens {
public:
    virtual void ShowLoadingOverlay() = 0;
    virtual void RecordSceneLeft(const std::string& scene) = 0;

protected:
    SceneChangeScreens() = default;
    SceneChangeScreens(const SceneChangeScreens&) = default;
    SceneChangeScreens& operator=(const SceneChangeScreens&) = default;
    ~SceneChangeScreens() = default;
};
