#pragma once

#include "interface/ViewBase.h"
#include "platform/base/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RatioFitter.h"
#include "platform/ui/ScrollRect.h"

#include <string>

class VideoManager;

// A section of the app (the presentation, a founder, the project): a title with the section's
// Libras video, an illustrated text that scrolls, a back button to the menu and, where the
// section goes on, a next button. The two settings of the scene set-up tell one section from
// another.
class TextView : public engine::ComponentOf<TextView, ViewBase> {
public:
    static constexpr std::string_view kTypeName = "TextView";
    static void Describe(engine::TypeBuilder<TextView>& t) {
        t.Field("nextInterface", &TextView::nextInterface);
        t.Field("videoName", &TextView::videoName);
    }

    // The screen the next button opens; empty: the section has no next button.
    std::string nextInterface;
    // The section's Libras video, without ".mp4".
    std::string videoName;

    // The Libras button's task: waits behind the overlay for the video file, then plays it
    // full screen. The overlay's cancel control ends it, and a video that cannot be fetched
    // turns the wait into a message.
    engine::FrameTask OpenLibras();
    bool LibrasVideoFailed() const { return librasFailed_; }

protected:
    void OnInit() override;
    void OnOpened() override;
    void OnClosed() override;

private:
    void RequestLibrasVideo();

    base::Ref<ui::Button> _backButton;
    base::Ref<ui::Button> _nextButton;
    base::Ref<ui::Button> _librasButton;
    base::Ref<ui::ScrollRect> _scrollRect;
    base::Ref<ui::Image> _image;
    base::Ref<ui::RatioFitter> _imageAspect;
    base::Ref<VideoManager> _videoManager;

    bool librasFailed_ = false;
    bool openingLibras_ = false;
};
