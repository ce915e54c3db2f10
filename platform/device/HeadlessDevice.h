#pragma once

#include "platform/device/Device.h"

#include <deque>
#include <string>
#include <vector>

namespace device {

// A device without a display, whose answers and input the caller sets: the test harness and
// the headless app run on it.
class HeadlessDevice : public Device {
public:
    HeadlessDevice();

    void PollEvents(std::vector<DeviceEvent>& out) override;

    ScreenSize GetScreenSize() const override { return screen_; }
    Orientation GetOrientation() const override { return orientation_; }
    void SetOrientation(Orientation orientation) override { orientation_ = orientation; }
    void SetKeepAwake(bool keepAwake) override { keepAwake_ = keepAwake; }
    void SetTargetFrameRate(int framesPerSecond) override { frameRate_ = framesPerSecond; }
    void SetVSync(bool on) override { vsync_ = on; }
    void SetRunInBackground(bool run) override { runInBackground_ = run; }
    std::string SystemLanguage() const override { return language_; }
    Reachability GetReachability() const override { return reachability_; }
    std::string AppVersion() const override { return version_; }
    // Records the address and says so on standard output: there is no browser to open. With
    // SetBrowser(false) it answers as a device where no browser can be started.
    bool OpenUrl(const std::string& address) override;
    void SetBrowser(bool available) { browser_ = available; }
    // Counts the opening and says so on standard output; the permission changes only when the
    // caller answers (AnswerCameraPermission), as a visitor would on that page.
    bool OpenAppSettings() override;
    void MoveToBackground() override;
    bool InBackground() const override { return background_; }
    // Headless plays no sound; the source is kept so a test can pull from it.
    void SetAudioSource(AudioSource source) override { audio_ = std::move(source); }
    const AudioSource& CurrentAudioSource() const { return audio_; }

    // What the caller sets.
    void SetScreenSize(ScreenSize size) { screen_ = size; }
    void SetSystemLanguage(std::string language) { language_ = std::move(language); }
    void SetReachability(Reachability reachability) { reachability_ = reachability; }
    void SetAppVersion(std::string version) { version_ = std::move(version); }
    void Push(DeviceEvent event) { pending_.push_back(std::move(event)); }
    void PressBack();
    void LowMemory();
    void Resume();
    void PointerDown(float x, float y, PointerButton button = PointerButton::Primary, int id = 0);
    void PointerMove(float x, float y, int id = 0);
    void PointerUp(float x, float y, PointerButton button = PointerButton::Primary, int id = 0);
    void Type(std::string text);

    // What the app asked for.
    bool KeepAwake() const { return keepAwake_; }
    int TargetFrameRate() const { return frameRate_; }
    bool VSync() const { return vsync_; }
    bool RunInBackground() const { return runInBackground_; }
    const std::vector<std::string>& OpenedUrls() const { return opened_; }
    int SettingsPagesOpened() const { return settingsOpened_; }

private:
    ScreenSize screen_{540, 960};
    Orientation orientation_ = Orientation::Portrait;
    bool keepAwake_ = false;
    int frameRate_ = 60;
    bool vsync_ = true;
    bool runInBackground_ = false;
    std::string language_ = "Portuguese";
    Reachability reachability_ = Reachability::ViaLocalArea;
    std::string version_ = "1.0";
    bool background_ = false;
    std::vector<std::string> opened_;
    bool browser_ = true;
    int settingsOpened_ = 0;
    std::deque<DeviceEvent> pending_;
    AudioSource audio_;
};

} // namespace device
