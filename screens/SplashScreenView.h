#pragma once

#include "interface/ViewBase.h"

#include <string>

class AppManager;

// The first screen of the app: after a fixed wait it opens the home screen (recorded in the
// history), or at once when the menu has already been initialised in this run.
class SplashScreenView : public engine::ComponentOf<SplashScreenView, ViewBase> {
public:
    static constexpr std::string_view kTypeName = "SplashScreenView";

    engine::FrameTask SplashScreen();

protected:
    void OnInit() override;

private:
    base::Ref<AppManager> _appManager;
    float _splashScreenSeconds = 3.0f;
    std::string _homeInterface = "Menu";
};
