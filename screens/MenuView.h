#pragma once

#include "interface/ViewBase.h"
#include "platform/base/Ref.h"
#include "platform/ui/Button.h"

#include <string>

class VideoManager;

// The app's home: five sections, the exhibition's web page and "Start", which obtains the
// camera permission, waits behind the loading overlay until the AR videos are in and loads the
// camera scene. Its first opening queues every AR video and marks the app as initialised.
class MenuView : public engine::ComponentOf<MenuView, ViewBase> {
public:
    static constexpr std::string_view kTypeName = "MenuView";
    static void Describe(engine::TypeBuilder<MenuView>& t) {
        t.Field("siteUrl", &MenuView::siteUrl);
        t.Method("OpenSite", &MenuView::OpenSite);
        t.Method("Start", &MenuView::Start);
    }

    // The exhibition's public page; empty: the app's `exhibition_url` setting.
    std::string siteUrl;
    // The app's `exhibition_url` setting, set once at start.
    static inline std::string exhibitionUrlSetting;

    // The "Start" task: permission, the wait for the AR videos, the camera scene.
    engine::FrameTask GoToAR();
    // What the site and "Start" buttons do.
    void OpenSite();
    void Start();
    bool WaitingForCamera() const { return goingToAr_ && waitingForPermission_; }

protected:
    void OnInit() override;
    void OnOpened() override;
    void OnClosed() override;

private:
    // How long the notice with the page's address stays when no browser could be started.
    static constexpr double kSiteNoticeSeconds = 8.0;

    void ShowPermissionNotice(bool shown);
    void ShowSiteNotice(const std::string& address);
    void HideSiteNotice();
    engine::FrameTask HideSiteNoticeLater();

    base::Ref<ui::Button> _presentationButton;
    base::Ref<ui::Button> _velmarButton;
    base::Ref<ui::Button> _quorindButton;
    base::Ref<ui::Button> _tesskButton;
    base::Ref<ui::Button> _projectButton;
    base::Ref<ui::Button> _siteButton;
    base::Ref<ui::Button> _startButton;
    base::Ref<VideoManager> _videoManager;

    bool goingToAr_ = false;
    bool waitingForPermission_ = false;
    engine::TaskHandle goToArTask_;
    engine::TaskHandle siteNoticeTask_;
    bool noticeBound_ = false;
};
