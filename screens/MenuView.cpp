/*
 * Wires the menu's buttons, starts the download of the AR videos and runs the way into the camera
 * scene. OnInit binds the buttons and starts a batch; Start then launches GoToAR, a task that
 * polls once per frame for the permission, the end of the batch and the visitor's choice. The
 * flags goingToAr_ and waitingForPermission_ tell Start and OnClosed how far that task has come.
 * OnClosed can cancel it only while the permission is pending. The site button is independent and
 * falls back to a timed notice if no browser starts.
 */
#include "screens/MenuView.h"

#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "interface/InterfaceManager.h"
#include "localization/LocalizationManager.h"
#include "localization/Localize.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"
#include "screens/LoadingOverlay.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

ui::Button* FindButton(engine::SceneObject& view, const char* path) {
    engine::SceneObject* object = view.Find(path);
    return object != nullptr ? object->GetComponent<ui::Button>() : nullptr;
}

// The search resumes behind the inserted value, so a value that contains the mark is not replaced
// again: "{0}" with value "a{0}" gives "a{0}" and ends. The mark must not be empty, because an
// empty one is found at every position and the loop would not finish.
std::string Replace(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

} // namespace

void MenuView::OnInit() {
    // AppManager and its VideoManager must exist before this view is initialised, as both are used
    // here unconditionally.
    _videoManager = base::Ref<VideoManager>(AppManager::GetInstance()->GetVideoManager());
    const std::pair<base::Ref<ui::Button>*, const char*> buttons[] = {
        {&_presentationButton, "ButtonContainer/PresentationButton"},
        {&_velmarButton, "ButtonContainer/VelmarButton"},
        {&_quorindButton, "ButtonContainer/QuorindButton"},
        {&_tesskButton, "ButtonContainer/TesskButton"},
        {&_projectButton, "ButtonContainer/ProjectButton"},
        {&_siteButton, "ButtonContainer/SiteButton"},
        {&_startButton, "ButtonContainer/StartButton"},
    };
    // A button missing from the scene leaves its field null, and the binding steps below skip it.
    for (const auto& [field, path] : buttons) {
        *field = base::Ref<ui::Button>(FindButton(Object(), path));
    }
    const std::pair<base::Ref<ui::Button>*, const char*> sections[] = {
        {&_presentationButton, "Presentation"}, {&_velmarButton, "Velmar"},
        {&_quorindButton, "Quorind"},           {&_tesskButton, "Tessk"},
        {&_projectButton, "Project"},
    };
    for (const auto& [field, screen] : sections) {
        if (ui::Button* button = field->Get()) {
            // Copied into a string that the handler captures by value, since the loop variables
            // are gone by the time of a click.
            const std::string name = screen;
            button->onClick.AddFor(
                *this, [this, name] { interfaceManager()->SetInterface(name, false, true); });
        }
    }
    if (ui::Button* button = _siteButton.Get()) {
        button->onClick.AddFor(*this, [this] { OpenSite(); });
    }
    if (ui::Button* button = _startButton.Get()) {
        button->onClick.AddFor(*this, [this] { Start(); });
    }
    // A menu made anew after a scene load starts a new batch: until that one has answered,
    // the videos are not known to be in.
    _videoManager->videosLoaded = false;
    // Comes after the flag is cleared; in the other order, a batch that ended within this call
    // would have its answer wiped out and GoToAR would wait for it in vain.
    _videoManager->DownloadArVideos();
    if (!AppManager::appWasInit) {
        // Once per launch: the server may offer a newer table than the one shown now.
        if (LocalizationManager* texts = AppManager::GetInstance()->GetLocalizationManager()) {
            texts->CheckLocalization();
        }
    }
    // Set even if there was no localization manager, so a menu made later does not catch up on the
    // check.
    AppManager::appWasInit = true;
}

void MenuView::OnOpened() {
    ContentManager::CleanMemory();
}

void MenuView::OnClosed() {
    // A visitor who leaves the menu while the camera permission is pending has given up on
    // "Start"; granting it later must not pull them into the camera from another screen.
    if (goingToAr_ && waitingForPermission_) {
        // A stopped task does not reach its own cleanup, so the flags and the notice are reset by
        // hand here. Otherwise goingToAr_ would stay true and Start would ignore later presses.
        // Once the permission is held, closing the menu leaves the task running.
        StopTask(goToArTask_);
        goingToAr_ = false;
        waitingForPermission_ = false;
        ShowPermissionNotice(false);
    }
    StopTask(siteNoticeTask_);
    HideSiteNotice();
    ContentManager::CleanMemory();
}

void MenuView::OpenSite() {
    // The view's own siteUrl takes precedence over the app's setting.
    const std::string address = siteUrl.empty() ? exhibitionUrlSetting : siteUrl;
    if (address.empty()) {
        engine::Console::Warning("MenuView: no address for the exhibition's page");
        return;
    }
    engine::Console::Log("MenuView: opening the exhibition's page " + address);
    if (!GetEngine().GetDevice().OpenUrl(address)) {
        engine::Console::Warning("MenuView: the browser could not be started for " + address);
        ShowSiteNotice(address);
    }
}

void MenuView::ShowSiteNotice(const std::string& address) {
    engine::SceneObject* notice = Object().Find("SiteNotice");
    if (notice == nullptr) {
        return;
    }
    if (auto* label = notice->GetComponentInChildren<ui::Text>(true)) {
        label->SetText(Replace(LoadingOverlay::Text("error.no_browser"), "{0}", address));
    }
    notice->SetActive(true);
    // The notice can be shown many times, but its handler is added once; without the flag each
    // showing would add another.
    if (auto* button = notice->GetComponent<ui::Button>(); button != nullptr && !noticeBound_) {
        noticeBound_ = true;
        button->onClick.AddFor(*this, [this] { HideSiteNotice(); });
    }
    // Ends the timer of an earlier showing so that the new one gets its full time: with a second
    // press after 5 seconds the notice goes at 13 seconds, not at 8.
    StopTask(siteNoticeTask_);
    siteNoticeTask_ = StartTask(HideSiteNoticeLater());
}

void MenuView::HideSiteNotice() {
    if (engine::SceneObject* notice = Object().Find("SiteNotice")) {
        notice->SetActive(false);
    }
}

engine::FrameTask MenuView::HideSiteNoticeLater() {
    co_await engine::WaitSeconds(kSiteNoticeSeconds);
    HideSiteNotice();
}

void MenuView::Start() {
    // Allows one GoToAR task at a time. A press during the wait for the videos does nothing.
    if (goingToAr_) {
        // A second press while the permission is missing shows the settings page again.
        if (waitingForPermission_) {
            GetEngine().GetDevice().OpenAppSettings();
        }
        return;
    }
    goingToAr_ = true;
    goToArTask_ = StartTask(GoToAR());
}

void MenuView::ShowPermissionNotice(bool shown) {
    if (engine::SceneObject* notice = Object().Find("PermissionNotice")) {
#ifdef __EMSCRIPTEN__
        // A page's camera is allowed in the browser's settings for the site, not the phone's.
        engine::SceneObject* text = notice->Find("Text");
        Localize* label = text != nullptr ? text->GetComponent<Localize>() : nullptr;
        // The text is swapped only while it still has the phone's key, so showing the notice again
        // changes nothing and a label with another key is left alone.
        if (shown && label != nullptr && label->key == "error.camera_permission") {
            label->key = "error.camera_permission_browser";
            label->SetText(label->key);
        }
#endif
        notice->SetActive(shown);
    }
}

// Runs in three stages: camera permission, videos, scene change. Each wait gives up the frame with
// co_await, which is also where the task can be stopped from outside.
engine::FrameTask MenuView::GoToAR() {
    // Start has already set this; it is repeated for a caller that runs the task directly.
    goingToAr_ = true;
    device::Device& device = GetEngine().GetDevice();
    if (!device.HasCameraPermission()) {
        waitingForPermission_ = true;
        // Shared: the device may keep the callback after this task has ended.
        const auto answer = std::make_shared<std::optional<bool>>();
        device.RequestCameraPermission([answer](bool held) { *answer = held; });
        // Waits only for an answer to arrive. Its value is not used, because the device is asked
        // for the actual permission state next.
        while (!answer->has_value()) {
            co_await engine::NextFrame();
        }
        if (!device.HasCameraPermission()) {
            ShowPermissionNotice(true);
            device.OpenAppSettings();
            // Has no time limit: it ends when the visitor grants the permission, or when OnClosed
            // stops the task.
            while (!device.HasCameraPermission()) {
                co_await engine::NextFrame();
            }
            ShowPermissionNotice(false);
        }
        // From here on OnClosed no longer cancels the task, and a further press of Start no longer
        // opens the settings.
        waitingForPermission_ = false;
    }

    InterfaceManager* screens = interfaceManager();
    LoadingOverlay overlay(screens);
    VideoManager* videos = _videoManager.Get();
    // One pass per download batch. The loop ends when nothing failed, when the choice cannot be
    // offered, or when the visitor continues without the missing videos.
    for (;;) {
        overlay.Reset();
        overlay.Caption("loading.videos");
        engine::Console::Log("MenuView: waiting for the AR videos (" +
                             videos->getDownloadProgress() + ")");
        screens->SetLoading(true, videos->getDownloadProgress());
        videos->updateProgress = true;
        while (!videos->videosLoaded) {
            co_await engine::NextFrame();
        }
        // Switched off before the failure text goes into the same loading message that showed the
        // progress.
        videos->updateProgress = false;
        if (videos->FailedCount() == 0) {
            break;
        }
        // The batch has ended without some videos: the visitor chooses between another try
        // and the camera with what is cached (their plates then show no video).
        ui::Button* retry = overlay.RetryButton();
        ui::Button* go = overlay.ContinueButton();
        // With either button missing the visitor might have no way to answer, so the task goes on
        // to the camera with the videos it has.
        if (retry == nullptr || go == nullptr) {
            break;
        }
        engine::Console::Log("MenuView: " + std::to_string(videos->FailedCount()) +
                             " videos could not be fetched");
        overlay.Spinner(false);
        overlay.Caption("loading.videos_failed_title");
        std::string message = LoadingOverlay::Text("loading.videos_failed");
        // Fills in the failed count and then the total: with 3 of 20 videos failed, "{0} of {1}"
        // becomes "3 of 20".
        message = Replace(std::move(message), "{0}", std::to_string(videos->FailedCount()));
        message = Replace(std::move(message), "{1}", std::to_string(videos->Total()));
        screens->SetLoading(true, message);
        overlay.Choices(true);
        // 0 means no answer yet, 1 retry and 2 continue. It is shared with the handlers, so it
        // stays valid for them even if this task is stopped before they are removed.
        const auto choice = std::make_shared<int>(0);
        const auto retryId = retry->onClick.AddFor(*this, [choice] { *choice = 1; });
        const auto goId = go->onClick.AddFor(*this, [choice] { *choice = 2; });
        while (*choice == 0) {
            co_await engine::NextFrame();
        }
        // Looked up again because frames have passed and the earlier pointers may no longer be
        // valid. Removing the handlers keeps them from piling up with each retry.
        if (ui::Button* button = overlay.RetryButton()) {
            button->onClick.Remove(retryId);
        }
        if (ui::Button* button = overlay.ContinueButton()) {
            button->onClick.Remove(goId);
        }
        if (*choice == 2) {
            break;
        }
        // Must be cleared before the next pass, or its wait would end at once on the result of the
        // old batch.
        videos->videosLoaded = false;
        videos->DownloadArVideos();
    }
    // After "continue" the choices are still visible and the spinner is off, so the overlay is put
    // back for the next wait that uses it.
    overlay.Reset();
    screens->SetLoading(false, "");
    goingToAr_ = false;
    ContentManager::LoadApp("AR", true, [] {});
}
