/*
 * Binds a text section's controls, fetches its video early and plays it on request. OnInit looks
 * up the controls, attaches their handlers and asks the video manager for the file, so the
 * download may be over before the Libras button is pressed. OpenLibras then polls for that file
 * once a frame behind a loading overlay. The two halves meet in librasFailed_, which the
 * download's failure callback raises, each new request lowers and the polling loop reads.
 */
#include "screens/TextView.h"

#include "ar/Fullscreen.h"
#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "interface/InterfaceManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectTransform.h"
#include "screens/LoadingOverlay.h"

#include <memory>

namespace {

constexpr const char* kContent = "Container/ScrollView/Viewport/Content";

// Gives null both for a missing object and for a missing component, so callers test the result and
// a scene may leave a control out.
template <class T> T* FindOn(engine::SceneObject& view, const char* path) {
    engine::SceneObject* object = view.Find(path);
    return object != nullptr ? object->GetComponent<T>() : nullptr;
}

} // namespace

// The video manager is fetched before RequestLibrasVideo uses it, and the layout is rebuilt last.
void TextView::OnInit() {
    _videoManager = base::Ref<VideoManager>(AppManager::GetInstance()->GetVideoManager());
    engine::SceneObject& view = Object();
    _backButton =
        base::Ref<ui::Button>(FindOn<ui::Button>(view, "Container/ButtonContainer/BackButton"));
    _nextButton =
        base::Ref<ui::Button>(FindOn<ui::Button>(view, "Container/ButtonContainer/NextButton"));
    _librasButton =
        base::Ref<ui::Button>(FindOn<ui::Button>(view, "Container/TitleContainer/LibrasButton"));
    _scrollRect = base::Ref<ui::ScrollRect>(FindOn<ui::ScrollRect>(view, "Container/ScrollView"));
    _image = base::Ref<ui::Image>(
        FindOn<ui::Image>(view, "Container/ScrollView/Viewport/Content/Image"));
    if (ui::Image* image = _image.Get()) {
        _imageAspect = base::Ref<ui::RatioFitter>(image->Object().GetComponent<ui::RatioFitter>());
    }

    if (ui::Button* back = _backButton.Get()) {
        // A new recorded step, not a step back: the back key from the menu returns here.
        back->onClick.AddFor(*this,
                             [this] { interfaceManager()->SetInterface("Menu", false, true); });
    }
    if (ui::Button* next = _nextButton.Get()) {
        // The target is read at the press, but the button's visibility is settled here, once, from
        // the value nextInterface has during OnInit.
        next->onClick.AddFor(
            *this, [this] { interfaceManager()->SetInterface(nextInterface, false, true); });
        if (nextInterface.empty()) {
            next->Object().SetActive(false);
        }
    }
    if (ui::Button* libras = _librasButton.Get()) {
        libras->onClick.AddFor(*this, [this] {
            // A press during a running wait is ignored, so two tasks never share the overlay and
            // the flags.
            if (!openingLibras_) {
                StartTask(OpenLibras());
            }
        });
    }
    RequestLibrasVideo();

    if (ui::Image* image = _image.Get()) {
        const auto& picture = image->Texture();
        // The size test keeps a zero height out of the division. A picture of 1600 by 900 gives a
        // ratio of about 1.78; with no usable picture the image object is hidden instead.
        if (picture && picture->width > 0 && picture->height > 0) {
            if (ui::RatioFitter* fitter = _imageAspect.Get()) {
                fitter->SetAspectRatio(static_cast<float>(picture->width) /
                                       static_cast<float>(picture->height));
            }
        } else {
            image->Object().SetActive(false);
        }
    }
    // Comes after the picture has been given its ratio or hidden, as either changes the space the
    // content takes.
    if (auto* content = FindOn<ui::RectTransform>(view, kContent)) {
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
    }
}

void TextView::RequestLibrasVideo() {
    if (videoName.empty()) {
        return;
    }
    // As DownloadSingleLibrasVideo, and told when the video cannot be fetched, so that the
    // Libras wait can say so instead of waiting for ever.
    librasFailed_ = false;
    // The failure callback holds a Ref, not a bare pointer, and writes the flag only if Get()
    // still yields the view.
    base::Ref<TextView> self(this);
    const std::string name = videoName;
    _videoManager->DownloadVideo(
        name, [name](const std::string&) { engine::Console::Log(name + " video downloaded"); },
        [self] {
            if (TextView* view = self.Get()) {
                view->librasFailed_ = true;
            }
        });
}

void TextView::OnOpened() {
    ContentManager::CleanMemory();
    GetEngine().GetDevice().SetOrientation(device::Orientation::Portrait);
    // Puts the text back to its top on each opening; stopping the movement keeps leftover
    // scrolling from carrying it away again.
    if (ui::ScrollRect* scroll = _scrollRect.Get()) {
        if (ui::RectTransform* content = scroll->content.Get()) {
            content->anchoredPosition.y = 0.0f;
        }
        scroll->StopMovement();
    }
}

void TextView::OnClosed() {
    ContentManager::CleanMemory();
}

// Ends in one of two ways: the file is found and played, or the user cancels. A failed download
// alone does not end the loop; it only changes what the overlay shows, and the user closes it.
engine::FrameTask TextView::OpenLibras() {
    openingLibras_ = true;
    InterfaceManager* screens = interfaceManager();
    LoadingOverlay overlay(screens);
    screens->SetLoading(true, "");
    const std::string file = videoName + ".mp4";
    if (librasFailed_) {
        // The earlier download gave up: this press is another try.
        RequestLibrasVideo();
    }
    // Shared with the click handler, so the flag stays valid for as long as either the handler or
    // this task holds it.
    const auto cancelled = std::make_shared<bool>(false);
    ui::Button* cancel = overlay.CancelButton();
    const auto cancelId =
        cancel != nullptr ? cancel->onClick.AddFor(*this, [cancelled] { *cancelled = true; }) : 0;
    bool failureShown = false;
    bool open = false;
    for (bool first = true;; first = false) {
        // Tested before the cancel flag, so a file already present opens without a frame's wait,
        // and wins over a cancel noticed in the same pass.
        if (_videoManager->CheckFile(file)) {
            open = true;
            break;
        }
        if (*cancelled) {
            break;
        }
        // failureShown makes the switch to the error text happen once, not every frame. If the
        // failure is already known on the first pass, the close label is set directly and the
        // plain cancel control is skipped.
        if (librasFailed_ && !failureShown) {
            failureShown = true;
            overlay.Spinner(false);
            screens->SetLoading(true, LoadingOverlay::Text("error.libras_download"));
            overlay.Cancel(true, "button.close");
        } else if (first) {
            overlay.Cancel(true);
        }
        co_await engine::NextFrame();
    }
    // The handler belongs to this wait only; left attached, one more would gather on the button
    // with each press. An id of 0 means none was added.
    if (ui::Button* button = overlay.CancelButton(); button != nullptr && cancelId != 0) {
        button->onClick.Remove(cancelId);
    }
    overlay.Reset();
    screens->SetLoading(false, "");
    openingLibras_ = false;
    if (open) {
        // Takes the bare video name, unlike CheckFile above, which needs the ".mp4" ending.
        Fullscreen::SetFullscreen(videoName);
    }
}
