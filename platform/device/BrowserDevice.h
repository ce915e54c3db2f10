#pragma once

#include "platform/device/BrowserCameraAccess.h"
#include "platform/device/Device.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace device {

// The browser's device: the page's canvas shows the app's framebuffer, fitted into the
// window in portrait (letterboxed, never stretched); a finger or the mouse is the pointer
// (pointer events: every finger its own id, so two make a pinch); the browser's back and
// Escape are the back key; a hidden page is the app in the background (the browser stops the
// frames meanwhile, so the pause and the resume reach the app together, once it is back); the
// language is the browser's; an address opens in a new tab. Everything runs on the browser's
// main thread.
class BrowserDevice : public Device {
public:
    // Takes over the canvas the selector names (its listeners and its size); the error says
    // why it could not.
    static std::unique_ptr<BrowserDevice> Open(const std::string& canvasSelector, ScreenSize size,
                                               std::string& error);
    ~BrowserDevice() override;
    BrowserDevice(const BrowserDevice&) = delete;
    BrowserDevice& operator=(const BrowserDevice&) = delete;

    void PollEvents(std::vector<DeviceEvent>& out) override;
    // The app's own size, as on the desktop: the page scales the picture to the window.
    ScreenSize GetScreenSize() const override { return size_; }
    // How the screen is held now, as the browser reports it.
    Orientation GetOrientation() const override;
    // Asks the browser to lock it; most allow that only in full screen, and say no quietly.
    void SetOrientation(Orientation orientation) override;
    // A screen wake lock while asked for, where the browser has one.
    void SetKeepAwake(bool keepAwake) override;
    // The browser's animation frames set the pace.
    void SetTargetFrameRate(int framesPerSecond) override { frameRate_ = framesPerSecond; }
    void SetRunInBackground(bool run) override { runInBackground_ = run; }
    // From navigator.language.
    // The browser's language unless one was set (the app's language setting stands in for it).
    std::string SystemLanguage() const override;
    void SetSystemLanguage(std::string language) { language_ = std::move(language); }
    // navigator.onLine; the browser cannot tell a carrier's network from a local one.
    Reachability GetReachability() const override;
    std::string AppVersion() const override { return version_; }
    void SetAppVersion(std::string version) { version_ = std::move(version); }
    // Only http and https addresses; false when the browser blocked the new tab.
    bool OpenUrl(const std::string& address) override;
    // A page cannot step behind other apps: nothing happens, and the app stays in front.
    void MoveToBackground() override {}
    bool InBackground() const override { return background_; }
    // Draws the frame on the canvas (putImageData), sizing the canvas to the frame.
    void Present(const media::Image& frame) override;
    // Plays through the page's audio (Web Audio, pulled on the main thread); the browser lets
    // it start only after the visitor's first touch or key.
    void SetAudioSource(AudioSource source) override;
    bool PlayingAudio() const { return static_cast<bool>(audio_.pull); }
    // From now on the camera permission is the browser's own (its prompt, its site settings);
    // until then it follows the app's setting, and a waiting request is answered from the
    // page: Module.answerCameraPermission(true or false).
    void UseBrowserCameraPermission();
    // A page cannot open the browser's settings: says so on the console and, with the
    // browser's permission, asks the browser again (where it does not report changes, that
    // is how a permission allowed meanwhile is noticed).
    bool OpenAppSettings() override;

    int TargetFrameRate() const { return frameRate_; }
    bool RunInBackground() const { return runInBackground_; }

    // Called by the page's audio only: `count` interleaved samples pulled from the source.
    const float* PullAudio(int count);

private:
    BrowserDevice() = default;
    ScreenSize size_{};
    std::string language_;
    int frameRate_ = 60;
    bool runInBackground_ = false;
    bool background_ = false;
    std::string version_ = "1.0";
    std::string events_; // the page's events of the frame, as JSON
    AudioSource audio_;
    std::vector<float> samples_;
    std::unique_ptr<BrowserCameraAccess> cameraAccess_;
};

} // namespace device
