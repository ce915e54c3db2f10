#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/VideoSurface.h"
#include "widgets/UISelectHandler.h"

#include <cstdint>
#include <string>

class InterfaceManager;

// The full-screen player: plays the video Fullscreen names, shows its controls while the
// screen is touched and totalTime seconds after, follows the time slider, shows the restart
// panel at the end, and goes back on its close button or a double tap.
class Player : public engine::ComponentOf<Player> {
public:
    static constexpr std::string_view kTypeName = "Player";
    static void Describe(engine::TypeBuilder<Player>& t);

    enum class MediaState : std::int32_t { Play = 0, Pause = 1, Stop = 2 };

    static constexpr int MILLESECONDS = 1000;

    base::Ref<ui::Button> closeButton;
    base::Ref<ui::VideoSurface> sourceMedia;
    float totalTime = 5.0f;
    base::Ref<engine::SceneObject> panelPlayer;
    base::Ref<engine::SceneObject> panelRestart;
    base::Ref<ui::Button> hideButton;
    base::Ref<ui::Button> playButton;
    base::Ref<ui::Button> pauseButton;
    base::Ref<ui::Button> stopButton;
    base::Ref<ui::Button> restartButton;
    base::Ref<ui::Slider> timeSlider;
    base::Ref<ui::Text> timeText;
    // Shown, in place of a blank screen, when the video cannot be played.
    base::Ref<engine::SceneObject> messageText;

    void CallbackPlayer(MediaState mediaPlayerState);
    void CallbackEnd();
    void Click() { ++clickCount_; }
    static std::string GetTime(std::int64_t milleseconds);

    bool WasPlaying() const { return wasPlaying_; }
    bool ShowingPlayer() const { return showPlayer_; }
    int ClickCount() const { return clickCount_; }

protected:
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void CannotPlay(ui::VideoSurface& media);
    engine::FrameTask TryPlay();
    engine::FrameTask ShowPlayer();
    engine::FrameTask CheckClick();
    void Close();
    static void Show(const base::Ref<ui::Button>& button, bool shown);
    void ShowRestart(bool shown);

    base::Ref<UISelectHandler> timeSliderSelect_;
    bool isTimeSliderSelectPrev_ = false;
    bool wasPlaying_ = true;
    bool showPlayer_ = false;
    double time_ = 0.0;
    base::Ref<InterfaceManager> interfaceManager_;
    int clickCount_ = 0;
};
