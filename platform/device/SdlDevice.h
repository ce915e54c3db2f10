#pragma once

#include "platform/device/Device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace device {

// The desktop device: a portrait window that shows the app's framebuffer, the mouse (or a
// touch screen) as the finger, Escape as the back key, minimising as going to the background.
class SdlDevice : public Device {
public:
    // Opens the window; the error text says why it could not be opened.
    static std::unique_ptr<SdlDevice> Open(const std::string& title, ScreenSize size,
                                           std::string& error);
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    void PollEvents(std::vector<DeviceEvent>& out) override;
    ScreenSize GetScreenSize() const override { return size_; }
    Orientation GetOrientation() const override { return orientation_; }
    void SetOrientation(Orientation orientation) override;
    void SetKeepAwake(bool keepAwake) override;
    void SetTargetFrameRate(int framesPerSecond) override { frameRate_ = framesPerSecond; }
    void SetVSync(bool on) override;
    void SetRunInBackground(bool run) override { runInBackground_ = run; }
    // The locale's language unless one was set (the phone's language setting stands in for it).
    std::string SystemLanguage() const override {
        return language_.empty() ? LanguageFromLocaleEnvironment() : language_;
    }
    void SetSystemLanguage(std::string language) { language_ = std::move(language); }
    Reachability GetReachability() const override { return Reachability::ViaLocalArea; }
    std::string AppVersion() const override { return version_; }
    void SetAppVersion(std::string version) { version_ = std::move(version); }
    bool OpenUrl(const std::string& address) override;
    // "ask" shows a small dialog over the window in place of the phone's prompt; where no
    // dialog can be shown, the request is refused.
    void RequestCameraPermission(std::function<void(bool)> answered) override;
    // The desktop has no settings page for the app: a dialog offers to allow the camera.
    bool OpenAppSettings() override;
    void MoveToBackground() override;
    bool InBackground() const override { return background_; }
    void Present(const media::Image& frame) override;
    void SetAudioSource(AudioSource source) override;
    bool PlayingAudio() const { return audioDevice_ != 0; }

    int TargetFrameRate() const { return frameRate_; }

    // The sound being played, shared with the audio thread.
    struct Audio;

private:
    SdlDevice() = default;
    struct Window;
    std::unique_ptr<Window> window_;
    ScreenSize size_{};
    Orientation orientation_ = Orientation::Portrait;
    int frameRate_ = 60;
    bool runInBackground_ = false;
    bool background_ = false;
    std::string language_;
    bool mouseDown_ = false;
    std::string version_ = "1.0";

    std::shared_ptr<Audio> audio_;
    std::uint32_t audioDevice_ = 0;
};

} // namespace device
