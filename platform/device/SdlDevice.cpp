/*
 * Runs the device on SDL: Open builds the window and renderer, PollEvents translates queued SDL
 * events into DeviceEvents, and Present uploads a frame to a texture and shows it. Sound takes a
 * separate path: SetAudioSource stores the source in the shared Audio object, and SDL's audio
 * thread pulls samples from there. SDL counts subsystem starts, so each successful start of video
 * or audio here is matched by one quit.
 */
#include "platform/device/SdlDevice.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace device {

// Owns the SDL handles. Open fills them one by one and may give up half way, so each can still be
// null at destruction.
struct SdlDevice::Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;

    // Teardown reverses creation: the texture belongs to the renderer and the renderer to the
    // window, and the video subsystem must outlast all three.
    ~Window() {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<SdlDevice> SdlDevice::Open(const std::string& title, ScreenSize size,
                                           std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the window system: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlDevice> device(new SdlDevice());
    // Created before the SDL window, so that each failure return below runs ~Window and gives back
    // the video subsystem started above.
    device->window_ = std::make_unique<Window>();
    Window& w = *device->window_;
    w.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (w.window == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (w.renderer == nullptr) {
        // Where no renderer with vertical sync is available, drawing falls back to software.
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (w.renderer == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    // The app draws at its own size; a resized window scales the picture, letterboxed.
    SDL_RenderSetLogicalSize(w.renderer, size.width, size.height);
    device->size_ = size;
    // Typed characters arrive as SDL_TEXTINPUT only while text input is on; PollEvents relies on
    // that.
    SDL_StartTextInput();
    return device;
}

// What the audio thread calls; swapped under the lock so a source never goes mid-call.
struct SdlDevice::Audio {
    std::mutex mutex;
    AudioSource source;
};

namespace {

// Runs on SDL's audio thread. The length is in bytes: 1024 frames of two channels come as 8192
// bytes, which makes 2048 floats.
void AudioCallback(void* user, Uint8* stream, int length) {
    auto* audio = static_cast<SdlDevice::Audio*>(user);
    std::span<float> out(reinterpret_cast<float*>(stream),
                         static_cast<std::size_t>(length) / sizeof(float));
    // SDL does not clear the buffer, so silence goes in first; whatever the source leaves
    // unwritten stays quiet.
    std::fill(out.begin(), out.end(), 0.0f);
    std::lock_guard lock(audio->mutex);
    if (audio->source.pull) {
        audio->source.pull(out);
    }
}

} // namespace

// The callback holds a raw pointer to the Audio object, so the sound must stop before the members
// go. The window closes after this body, when window_ is destroyed.
SdlDevice::~SdlDevice() {
    SetAudioSource({});
    SDL_StopTextInput();
}

// Closes the current device before looking at the new source, so passing an empty source, or one
// without a positive rate and channel count, is how to stop the sound.
void SdlDevice::SetAudioSource(AudioSource source) {
    if (audioDevice_ != 0) {
        SDL_CloseAudioDevice(audioDevice_); // waits for a running callback
        audioDevice_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!source.pull || source.channels <= 0 || source.sampleRate <= 0) {
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return; // no sound on this machine: the picture goes on without it
    }
    if (!audio_) {
        audio_ = std::make_shared<Audio>();
    }
    {
        std::lock_guard lock(audio_->mutex);
        audio_->source = std::move(source);
    }
    SDL_AudioSpec wanted{};
    // The old device is closed and the new one not yet open, so no callback competes for the
    // source here. The parameter has been moved from, hence the stored one is read.
    wanted.freq = audio_->source.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(audio_->source.channels);
    wanted.samples = 1024;
    wanted.callback = AudioCallback;
    wanted.userdata = audio_.get();
    // With no format changes allowed, SDL converts for the hardware itself, and the source keeps
    // being asked for the rate and channels it declared.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audioDevice_ == 0) {
        // Gives back the audio start made above; audioDevice_ stays 0, so PlayingAudio answers
        // false and the next call has nothing to close.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // SDL opens audio devices paused; the callback starts pulling sound only from here.
    SDL_PauseAudioDevice(audioDevice_, 0);
}

// Only remembered for GetOrientation; the window keeps its shape.
void SdlDevice::SetOrientation(Orientation orientation) {
    orientation_ = orientation;
}

void SdlDevice::SetKeepAwake(bool keepAwake) {
    if (keepAwake) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

void SdlDevice::SetVSync(bool on) {
    if (window_ && window_->renderer != nullptr) {
        SDL_RenderSetVSync(window_->renderer, on ? 1 : 0);
    }
}

bool SdlDevice::OpenUrl(const std::string& address) {
    // The address goes to the browser as one argument: no shell ever reads it.
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
        return false;
    }
    const char* program = "xdg-open";
    std::string arg0(program);
    // The argument array needs writable char pointers, so these strings own copies that outlive
    // the call.
    std::string arg1(address);
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // Searches PATH for the program and returns an error number, not -1, on failure.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // Collects the child so that no zombie remains; the caller blocks until the program exits.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// 1: allow, 0: refuse, -1: no dialog could be shown.
int AskForCamera(SDL_Window* window, const char* message) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Don't allow"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Allow"},
    };
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, window,  "Camera", message,
                                 SDL_arraysize(buttons),     buttons, nullptr};
    int chosen = 0;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        return -1;
    }
    // Anything but the Allow button, even a dialog closed without a choice, is a refusal. That
    // keeps -1 for the case where no dialog appeared.
    return chosen == 1 ? 1 : 0;
}

} // namespace

void SdlDevice::RequestCameraPermission(std::function<void(bool)> answered) {
    // Once the permission is decided, no dialog appears and the base class handles the request
    // alone.
    if (GetCameraPermission() != CameraPermission::Ask) {
        Device::RequestCameraPermission(std::move(answered));
        return;
    }
    // Blocks until the visitor chooses. The callback goes to the base class next, followed at once
    // by the answer; a result of -1 answers false, just like a refusal.
    const int choice = AskForCamera(window_->window, "Allow Museum AR to use the camera?");
    Device::RequestCameraPermission(std::move(answered));
    AnswerCameraPermission(choice == 1);
}

// The result tells whether the dialog could be shown, not whether the camera was allowed: "Don't
// allow" returns true and leaves the permission as it was.
bool SdlDevice::OpenAppSettings() {
    const int choice = AskForCamera(
        window_->window, "Museum AR has no access to the camera. Allow it now in the settings?");
    if (choice < 0) {
        return false;
    }
    if (choice == 1) {
        AnswerCameraPermission(true);
    }
    return true;
}

void SdlDevice::MoveToBackground() {
    SDL_MinimizeWindow(window_->window);
}

void SdlDevice::Present(const media::Image& frame) {
    Window& w = *window_;
    // An empty frame leaves the previous picture on the screen.
    if (frame.Empty()) {
        return;
    }
    // The texture is reused while the frame size stays the same. If creating it fails, the null
    // pointer makes the next frame try again, although the size was recorded.
    if (w.texture == nullptr || w.textureWidth != frame.width || w.textureHeight != frame.height) {
        if (w.texture != nullptr) {
            SDL_DestroyTexture(w.texture);
        }
        // ABGR8888 names the bits of a 32-bit value from the top; on a little-endian machine the
        // bytes lie in memory as R, G, B, A, the order of the frame's buffer.
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888,
                                      SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        w.textureWidth = frame.width;
        w.textureHeight = frame.height;
    }
    if (w.texture == nullptr) {
        return;
    }
    // The last argument is the length of a row in bytes: 1080 pixels of four bytes make 4320.
    SDL_UpdateTexture(w.texture, nullptr, frame.rgba.data(), frame.width * 4);
    // Clearing ignores the logical size, so it also wipes the letterbox bars.
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

namespace {

// A touch or the mouse at window pixel (x, y).
void AddPointer(std::vector<DeviceEvent>& out, ScreenSize size, DeviceEvent::Kind kind, int x,
                int y, PointerButton button, int id) {
    // With a height of 800, window row 0 becomes y = 799 and row 799 becomes y = 0.
    DeviceEvent event;
    event.kind = kind;
    event.pointerId = id;
    event.x = static_cast<float>(x);
    // Window rows run down; the app's screen coordinates run up.
    event.y = static_cast<float>(size.height - 1 - y);
    event.button = button;
    out.push_back(event);
}

void AddSimple(std::vector<DeviceEvent>& out, DeviceEvent::Kind kind, std::string text = {}) {
    DeviceEvent event;
    event.kind = kind;
    event.text = std::move(text);
    out.push_back(event);
}

// Minimising is going to the background; showing the window again is coming back.
void AddWindowChange(std::vector<DeviceEvent>& out, const SDL_WindowEvent& window,
                     bool& background) {
    // The flag keeps the two events paired: the SHOWN of a newly opened window gives no Resume,
    // and a repeated MINIMIZED gives no second Pause.
    if (window.event == SDL_WINDOWEVENT_MINIMIZED && !background) {
        background = true;
        AddSimple(out, DeviceEvent::Kind::Pause);
    } else if ((window.event == SDL_WINDOWEVENT_RESTORED ||
                window.event == SDL_WINDOWEVENT_SHOWN) &&
               background) {
        background = false;
        AddSimple(out, DeviceEvent::Kind::Resume);
    }
}

// Escape is the back key; backspace and return edit text.
void AddKey(std::vector<DeviceEvent>& out, const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE || key.keysym.sym == SDLK_AC_BACK) {
        AddSimple(out, DeviceEvent::Kind::BackKey);
    } else if (key.keysym.sym == SDLK_BACKSPACE) {
        // Backspace and return produce no SDL_TEXTINPUT, so they join the text stream as control
        // characters, in order with the typed text.
        AddSimple(out, DeviceEvent::Kind::Text, "\b");
    } else if (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) {
        AddSimple(out, DeviceEvent::Kind::Text, "\n");
    }
}

// The left button is the primary touch, the right one the secondary.
void AddMouseButton(std::vector<DeviceEvent>& out, ScreenSize size, const SDL_MouseButtonEvent& e,
                    bool& mouseDown) {
    if (e.which == SDL_TOUCH_MOUSEID) {
        return; // the touch events report it
    }
    if (e.button != SDL_BUTTON_LEFT && e.button != SDL_BUTTON_RIGHT) {
        return;
    }
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (e.button == SDL_BUTTON_LEFT) {
        // Only the left button counts as a held finger; dragging with the right one produces no
        // PointerMove.
        mouseDown = down;
    }
    AddPointer(out, size, down ? DeviceEvent::Kind::PointerDown : DeviceEvent::Kind::PointerUp, e.x,
               e.y, e.button == SDL_BUTTON_LEFT ? PointerButton::Primary : PointerButton::Secondary,
               0);
}

void AddFinger(std::vector<DeviceEvent>& out, ScreenSize size, const SDL_TouchFingerEvent& e) {
    const DeviceEvent::Kind kind = e.type == SDL_FINGERDOWN ? DeviceEvent::Kind::PointerDown
                                   : e.type == SDL_FINGERUP ? DeviceEvent::Kind::PointerUp
                                                            : DeviceEvent::Kind::PointerMove;
    // SDL gives finger positions as fractions of the window: 0.5 across a width of 1080 becomes
    // 540. Adding 1 turns finger 0 into pointer 1, which leaves pointer 0 to the mouse.
    AddPointer(out, size, kind, static_cast<int>(e.x * static_cast<float>(size.width)),
               static_cast<int>(e.y * static_cast<float>(size.height)), PointerButton::Primary,
               1 + static_cast<int>(e.fingerId % 1000));
}

} // namespace

// Drains SDL's queue and appends to the list in arrival order; clearing the list is up to the
// caller.
void SdlDevice::PollEvents(std::vector<DeviceEvent>& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
        case SDL_QUIT:
            AddSimple(out, DeviceEvent::Kind::Quit);
            break;
        case SDL_APP_LOWMEMORY:
            AddSimple(out, DeviceEvent::Kind::LowMemory);
            break;
        case SDL_WINDOWEVENT:
            AddWindowChange(out, e.window, background_);
            break;
        case SDL_KEYDOWN:
            AddKey(out, e.key);
            break;
        case SDL_TEXTINPUT:
            AddSimple(out, DeviceEvent::Kind::Text, e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            AddMouseButton(out, size_, e.button, mouseDown_);
            break;
        case SDL_MOUSEMOTION:
            // A hovering mouse is not a touch, so motion counts only while the left button is
            // down. Mouse events that SDL makes up from touches are skipped, since the finger
            // events already report them.
            if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown_) {
                AddPointer(out, size_, DeviceEvent::Kind::PointerMove, e.motion.x, e.motion.y,
                           PointerButton::Primary, 0);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            AddFinger(out, size_, e.tfinger);
            break;
        default:
            break;
        }
    }
}

} // namespace device
