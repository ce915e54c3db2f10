#pragma once

#include "platform/media/Image.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace device {

enum class Orientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};
enum class PointerButton { Primary, Secondary };
enum class Reachability { NotReachable, ViaCarrierData, ViaLocalArea };
// Ask: not decided yet, so a request waits for the visitor's answer.
enum class CameraPermission { Granted, Denied, Ask };
// Where the AR scene's tracker runs. Auto: on a thread of its own for a camera that asks for it
// (the browser's), in the frame for every other.
enum class TrackingThread { Auto, On, Off };

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// Something the platform reports between two frames.
struct DeviceEvent {
    enum class Kind {
        BackKey,     // the back key (Escape on desktop) went down
        LowMemory,   // the system asks the app to free memory
        Pause,       // the app went to the background
        Resume,      // the app came back
        Quit,        // the window was closed or the system ends the app
        PointerDown, // a touch or mouse button went down at (x, y)
        PointerMove,
        PointerUp,
        Text, // text typed on the keyboard
    };
    Kind kind = Kind::BackKey;
    int pointerId = 0;
    float x = 0.0f;
    float y = 0.0f;
    PointerButton button = PointerButton::Primary;
    std::string text;
};

// Sound the app plays: interleaved float samples that the device pulls on its own audio
// thread. `pull` fills the span it is given (with silence where it has nothing).
struct AudioSource {
    int channels = 0;
    int sampleRate = 0;
    std::function<void(std::span<float>)> pull;
};

// The phone (or desktop, or test) the app runs on. Pixel coordinates have their origin at
// the bottom left of the screen, y up.
class Device {
public:
    virtual ~Device() = default;

    // Hands over what happened since the last call; the engine calls it once per frame.
    virtual void PollEvents(std::vector<DeviceEvent>& out) = 0;

    virtual ScreenSize GetScreenSize() const = 0;
    virtual Orientation GetOrientation() const = 0;
    virtual void SetOrientation(Orientation orientation) = 0;
    virtual void SetKeepAwake(bool keepAwake) = 0;
    virtual void SetTargetFrameRate(int framesPerSecond) = 0;
    // Whether showing a frame waits for the display's refresh; a device without one ignores it.
    virtual void SetVSync(bool /*on*/) {}
    virtual void SetRunInBackground(bool run) = 0;

    // The system language's English name, as a phone reports it ("Portuguese", "Spanish").
    virtual std::string SystemLanguage() const = 0;
    virtual Reachability GetReachability() const = 0;
    virtual std::string AppVersion() const = 0;

    // Opens the address in the system browser; false when that could not be started.
    virtual bool OpenUrl(const std::string& address) = 0;

    // Moves the app behind other apps without ending it; it resumes where it was.
    virtual void MoveToBackground() = 0;
    virtual bool InBackground() const = 0;

    // Shows a finished frame; a device without a display ignores it.
    virtual void Present(const media::Image& /*frame*/) {}
    // Plays the source from now on, replacing any other; an empty pull stops the sound. A
    // device without sound output ignores it.
    virtual void SetAudioSource(AudioSource /*source*/) {}

    // The camera the AR scene opens: "device:N", "file:PATH" or "synthetic[:PATH]".
    const std::string& CameraSource() const { return cameraSource_; }
    void SetCameraSource(std::string source) { cameraSource_ = std::move(source); }
    TrackingThread GetTrackingThread() const { return trackingThread_; }
    void SetTrackingThread(TrackingThread where) { trackingThread_ = where; }

    // The camera permission, as a phone keeps it per app. On the desktop it is seeded from the
    // app's settings and stands in for the system's prompt and its settings page.
    CameraPermission GetCameraPermission() const { return cameraPermission_; }
    void SetCameraPermission(CameraPermission permission);
    bool HasCameraPermission() const { return cameraPermission_ == CameraPermission::Granted; }
    // Asks the visitor for the camera. `answered` is called once, with whether the permission
    // is now held: at once when the answer is already known, else when the visitor has chosen
    // (a later AnswerCameraPermission). A second request while one waits replaces its callback.
    virtual void RequestCameraPermission(std::function<void(bool)> answered);
    // The visitor's choice: answers a waiting request, or else changes the permission as the
    // system's settings page would.
    void AnswerCameraPermission(bool grant);
    bool CameraPermissionRequestWaiting() const { return static_cast<bool>(permissionAnswer_); }
    // Opens the app's page in the system settings, where the permission can be granted; false
    // when that could not be shown.
    virtual bool OpenAppSettings() { return true; }

private:
    std::string cameraSource_ = "synthetic";
    TrackingThread trackingThread_ = TrackingThread::Auto;
    CameraPermission cameraPermission_ = CameraPermission::Granted;
    std::function<void(bool)> permissionAnswer_;
};

// The language of the locale environment (LC_ALL, then LC_MESSAGES, then LANG), by its English
// name: "Spanish", "Portuguese", "English", ... and "Unknown" when none is set.
std::string LanguageFromLocaleEnvironment();
// The language of a locale name or a browser's language tag ("pt_BR.UTF-8", "es-419", "en"),
// by its English name, and "Unknown" for any other.
std::string LanguageFromTag(const std::string& tag);

} // namespace device
