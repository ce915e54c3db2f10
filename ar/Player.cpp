/*
 * Runs one video on a full screen, with per-frame code for the controls and coroutines for
 * whatever takes several frames. The first frame wires the buttons, loads Fullscreen::Filename,
 * which must be set by then, and starts TryPlay, which waits for playback or an error, and
 * CheckClick, which waits for a double tap. OnFrame starts ShowPlayer on a touch and links the
 * slider with the video in both directions. wasPlaying_ is shared by the buttons and the slider:
 * it says whether playback resumes after a drag.
 */
#include "ar/Player.h"

#include "ar/Fullscreen.h"
#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "interface/InterfaceManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/ui/RatioFitter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

void Player::Describe(engine::TypeBuilder<Player>& t) {
    t.Field("closeButton", &Player::closeButton);
    t.Field("sourceMedia", &Player::sourceMedia);
    t.Field("totalTime", &Player::totalTime);
    t.Field("panelPlayer", &Player::panelPlayer);
    t.Field("panelRestart", &Player::panelRestart);
    t.Field("hideButton", &Player::hideButton);
    t.Field("playButton", &Player::playButton);
    t.Field("pauseButton", &Player::pauseButton);
    t.Field("stopButton", &Player::stopButton);
    t.Field("restartButton", &Player::restartButton);
    t.Field("timeSlider", &Player::timeSlider);
    t.Field("timeText", &Player::timeText);
    t.Field("messageText", &Player::messageText);
    t.Method("Click", &Player::Click);
}

// Switches the button's whole object on or off; a button not set in the scene data is skipped, so
// callers need no check.
void Player::Show(const base::Ref<ui::Button>& button, bool shown) {
    if (ui::Button* b = button.Get()) {
        b->Object().SetActive(shown);
    }
}

void Player::ShowRestart(bool shown) {
    if (engine::SceneObject* panel = panelRestart.Get()) {
        panel->SetActive(shown);
    }
}

void Player::OnFirstFrame() {
    ContentManager::CleanMemory();
    device::Device& device = GetEngine().GetDevice();
    device.SetKeepAwake(true);
    interfaceManager_ =
        base::Ref<InterfaceManager>(AppManager::GetInstance()->GetInterfaceManager());
    device.SetOrientation(device::Orientation::AutoRotation);

    if (ui::Button* b = closeButton.Get()) {
        b->onClick.AddFor(*this, [this] { Close(); });
    }
    showPlayer_ = false;
    // Restart sends the same request as Play, because CallbackPlayer hides the restart panel for
    // any request before it acts.
    const std::pair<base::Ref<ui::Button>*, MediaState> controls[] = {
        {&playButton, MediaState::Play},
        {&pauseButton, MediaState::Pause},
        {&stopButton, MediaState::Stop},
        {&restartButton, MediaState::Play}};
    for (const auto& [button, state] : controls) {
        if (ui::Button* b = button->Get()) {
            // The init capture copies the state out of the structured binding, so the callback
            // does not depend on this local table.
            b->onClick.AddFor(*this, [this, state = state] { CallbackPlayer(state); });
        }
    }
    ShowRestart(false);
    if (engine::SceneObject* message = messageText.Get()) {
        message->SetActive(false);
    }
    if (engine::SceneObject* panel = panelPlayer.Get()) {
        panel->SetActive(false);
    }
    if (ui::Slider* slider = timeSlider.Get()) {
        timeSliderSelect_ =
            base::Ref<UISelectHandler>(slider->Object().GetComponent<UISelectHandler>());
    }
    if (ui::VideoSurface* media = sourceMedia.Get()) {
        // The end callback is set before Load and Play, so it is in place whenever playback ends.
        media->onEnd = [this] { CallbackEnd(); };
        media->autoPlay = true;
        media->Load(Fullscreen::Filename);
        media->Play();
        if (engine::SceneObject* parent = media->Object().Parent()) {
            parent->SetActive(true);
        }
    }
    StartTask(TryPlay());
    if (ui::Button* b = hideButton.Get()) {
        b->onClick.AddFor(*this, [this] { ++clickCount_; });
    }
    StartTask(CheckClick());
}

// Looks at the surface once a frame until it plays or fails. The slider's range is set to the
// duration in milliseconds, the unit OnFrame uses for seeking. The size test avoids a division by
// zero; 1920 by 1080 gives a ratio of about 1.78.
engine::FrameTask Player::TryPlay() {
    for (;;) {
        ui::VideoSurface* media = sourceMedia.Get();
        if (media != nullptr && media->GetState() == ui::VideoSurface::State::Playing) {
            if (ui::Slider* slider = timeSlider.Get()) {
                slider->maxValue = static_cast<float>(media->DurationMs());
            }
            // The picture keeps its own shape inside the screen.
            if (auto* fitter = media->Object().GetComponent<ui::RatioFitter>();
                fitter != nullptr && media->Width() > 0 && media->Height() > 0) {
                fitter->SetAspectRatio(static_cast<float>(media->Width()) /
                                       static_cast<float>(media->Height()));
            }
            Show(playButton, false);
            Show(pauseButton, true);
            wasPlaying_ = true;
            co_return;
        }
        if (media != nullptr && media->GetState() == ui::VideoSurface::State::Error) {
            CannotPlay(*media);
            co_return;
        }
        co_await engine::NextFrame();
    }
}

void Player::CannotPlay(ui::VideoSurface& media) {
    engine::Console::Error("Player: " + Fullscreen::Filename +
                           " cannot be played: " + media.Player().Error());
    if (engine::SceneObject* message = messageText.Get()) {
        message->SetActive(true);
    }
    // A cached copy that does not open is damaged: the next visit finds a fresh one.
    const std::string name = std::filesystem::path(Fullscreen::Filename).stem().string();
    if (VideoManager* videos = AppManager::GetInstance()->GetVideoManager()) {
        // Unplayable adds the folder and ".mp4" itself, so it gets the bare name: "velmar1" for an
        // address ending in "/velmar1.mp4".
        videos->Unplayable(name);
    }
}

// Hides the panel once totalTime seconds have passed since time_, which OnFrame renews while the
// screen is touched. With totalTime at 5, touches at 10 s and 12 s keep the panel up until 17 s.
// showPlayer_ stays true for that whole time, so OnFrame does not start a second task.
engine::FrameTask Player::ShowPlayer() {
    showPlayer_ = true;
    if (engine::SceneObject* panel = panelPlayer.Get()) {
        panel->SetActive(true);
    }
    for (;;) {
        co_await engine::EndOfFrame();
        if (GetEngine().Time().time - time_ >= totalTime) {
            if (engine::SceneObject* panel = panelPlayer.Get()) {
                panel->SetActive(false);
            }
            showPlayer_ = false;
            co_return;
        }
    }
}

// Waits for a first click and then gives the second about half a second. While the count stays at
// 1, elapsed grows by each frame's time; once it is past 0.5 the count goes back to 0 and the wait
// starts over. Only a count of exactly 2 goes back a screen.
engine::FrameTask Player::CheckClick() {
    for (;;) {
        co_await engine::WaitUntil([this] { return clickCount_ != 0; });
        double elapsed = 0.0;
        while (clickCount_ == 1) {
            if (elapsed > 0.5) {
                clickCount_ = 0;
            } else {
                elapsed += GetEngine().Time().deltaTime;
            }
            co_await engine::NextFrame();
        }
        if (clickCount_ == 2 && interfaceManager_) {
            // Counted once: a back step that leaves this screen in place must not repeat.
            clickCount_ = 0;
            interfaceManager_->SetPreviousInterface();
        }
        clickCount_ = 0;
        co_await engine::NextFrame();
    }
}

void Player::OnFrame() {
    ui::VideoSurface* media = sourceMedia.Get();
    const double now = GetEngine().Time().time;
    for (const engine::Touch& touch : GetEngine().GetInput().Touches()) {
        if (touch.button == device::PointerButton::Primary) {
            // Set before ShowPlayer starts, because that task measures the panel's remaining time
            // from it.
            time_ = now;
            if (!showPlayer_) {
                StartTask(ShowPlayer());
            }
            break;
        }
    }
    ui::Slider* slider = timeSlider.Get();
    UISelectHandler* select = timeSliderSelect_.Get();
    // The slider is in one of three states: held, just released or idle. The first held frame
    // pauses the video but leaves wasPlaying_ alone, so that the release knows whether to resume.
    // Later held frames seek to the handle.
    if (select != nullptr && select->IsSelected()) {
        if (panelRestart && panelRestart->ActiveSelf()) {
            ShowRestart(false);
        }
        if (!isTimeSliderSelectPrev_) {
            if (wasPlaying_) {
                Show(playButton, true);
                Show(pauseButton, false);
                if (media != nullptr) {
                    media->Pause();
                }
            }
            isTimeSliderSelectPrev_ = true;
        } else if (media != nullptr && slider != nullptr) {
            // The value is already in milliseconds, as TryPlay set the slider's maximum to the
            // duration; it is only rounded to a whole number here.
            media->Seek(
                static_cast<std::int64_t>(std::nearbyint(static_cast<double>(slider->Value()))));
        }
    } else if (isTimeSliderSelectPrev_) {
        // A video the visitor had paused before the drag stays paused at its new position.
        if (wasPlaying_) {
            Show(playButton, false);
            Show(pauseButton, true);
            if (media != nullptr) {
                media->Play();
            }
        }
        isTimeSliderSelectPrev_ = false;
    } else if (slider != nullptr && media != nullptr) {
        // While the slider is idle the video drives the handle, the reverse of the seek above.
        slider->SetValueWithoutNotify(static_cast<float>(media->PositionMs()));
    }
    if (ui::Text* text = timeText.Get()) {
        const std::int64_t position = media != nullptr ? media->PositionMs() : 0;
        const std::int64_t duration = media != nullptr ? media->DurationMs() : 0;
        text->SetText(GetTime(position) + "/" + GetTime(duration));
    }
}

// While the video plays, Pause and Stop both pause it, Stop also rewinds, and Play changes
// nothing. Otherwise Play starts it, Stop only rewinds, and Pause has no effect.
void Player::CallbackPlayer(MediaState request) {
    if (panelRestart && panelRestart->ActiveSelf()) {
        ShowRestart(false);
    }
    ui::VideoSurface* media = sourceMedia.Get();
    if (media == nullptr) {
        return;
    }
    using State = ui::VideoSurface::State;
    if (media->GetState() == State::Playing) {
        if (request == MediaState::Pause || request == MediaState::Stop) {
            media->Pause();
            Show(playButton, true);
            Show(pauseButton, false);
            // Cleared here but not by the pause during a slider drag, which has to remember that
            // the video was running.
            wasPlaying_ = false;
            if (request == MediaState::Stop) {
                media->Seek(0);
            }
        }
        return;
    }
    if (request == MediaState::Play) {
        media->Play();
        Show(playButton, false);
        Show(pauseButton, true);
        wasPlaying_ = true;
    } else if (request == MediaState::Stop) {
        media->Seek(0);
    }
}

// wasPlaying_ is left as it is: if it is true, dragging the slider after the end starts the video
// again on release.
void Player::CallbackEnd() {
    Show(playButton, true);
    Show(pauseButton, false);
    ShowRestart(true);
}

// Ends the auto-rotation that OnFirstFrame turned on before asking for the previous screen.
void Player::Close() {
    GetEngine().GetDevice().SetOrientation(device::Orientation::Portrait);
    if (interfaceManager_) {
        interfaceManager_->SetPreviousInterface();
    }
}

// Cuts off to whole seconds: 125900 ms is 125 s, which is 2 minutes and 5 seconds, so "02:05".
// Minutes are not folded into hours: 3900000 ms gives "65:00".
std::string Player::GetTime(std::int64_t milleseconds) {
    const std::int64_t seconds = milleseconds / MILLESECONDS;
    const std::int64_t minutes = seconds / 60;
    const std::int64_t rest = seconds - minutes * 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(rest));
    return text;
}
