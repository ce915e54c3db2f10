/*
 * Carries one run of the program from its settings to an exit status. Run puts the cipher and
 * server settings in place, opens a device, builds the engine and renderer on it and loads the
 * first scene of the build list. Control then goes to one of three loops: a fixed number of
 * headless frames, a visitor script (ScriptStep until it answers false, then ScriptEnded), or a
 * window (Step). The loops share their state through Parts. Order matters: configuration and type
 * registration come before the scene loads, and teardown takes the renderer and engine before the
 * device.
 */
#include "app/App.h"

#include "app/AppTypes.h"
#include "app/FrameTimes.h"
#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "files/SecurityUtils.h"
#include "interface/InterfaceManager.h"
#include "platform/device/HeadlessDevice.h"
#ifdef __EMSCRIPTEN__
#include "platform/device/BrowserCameraAccess.h"
#include "platform/device/BrowserDevice.h"
#else
#include "platform/device/SdlDevice.h"
#endif
#include "platform/engine/Console.h"
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameLoop.h"
#include "platform/engine/SceneObject.h"
#include "platform/scripting/VisitorScript.h"
#include "platform/tracking/CameraBackground.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasWalk.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/UiRenderer.h"
#include "screens/MenuView.h"
#include "server/ServerConfig.h"

#include <chrono>
#include <cstdio>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#include <set>
#include <thread>

namespace app {
namespace {

// Used when neither a script nor --frames is given: 180 frames at 1/60 s each are 3 s of simulated
// time.
constexpr int kDefaultHeadlessFrames = 180;
// A script that never ends still stops: ten minutes of clock time.
constexpr int kScriptFrameLimit = 36000;
// One value for the manual clock's step, the script loop's pacing and the rate given to FrameLoop,
// so simulated and real runs see the same frame length.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Set while the program is initialised, before main(): the launch the menu is timed from.
const std::chrono::steady_clock::time_point launchedAt = std::chrono::steady_clock::now();

double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// "browser" begins as Ask, like "ask", and Run then connects the real browser permission where
// there is one. Any text other than these and "denied" counts as Granted.
device::CameraPermission PermissionOf(const std::string& setting) {
    if (setting == "denied") {
        return device::CameraPermission::Denied;
    }
    return setting == "ask" || setting == "browser" ? device::CameraPermission::Ask
                                                    : device::CameraPermission::Granted;
}

// Any text but "on" and "off", the empty one included, leaves the choice at Auto.
device::TrackingThread TrackingThreadOf(const std::string& setting) {
    if (setting == "on") {
        return device::TrackingThread::On;
    }
    return setting == "off" ? device::TrackingThread::Off : device::TrackingThread::Auto;
}

// The phone's system language the app starts in: the `language` setting, or the locale's.
std::string SystemLanguage(const std::string& setting) {
    if (setting == "pt_br") {
        return "Portuguese";
    }
    if (setting == "es_pe") {
        return "Spanish";
    }
    // Reached for "system" and for every value not matched above, so an unknown language setting
    // falls back to the environment's locale.
    return device::LanguageFromLocaleEnvironment();
}

// Splits WIDTHxHEIGHT at the first 'x': "1280x720" has it at index 4, which gives 1280 and 720.
// Text without an 'x' gives the portrait default of 540 by 960.
device::ScreenSize WindowSize(const std::string& setting) {
    const std::size_t x = setting.find('x');
    if (x == std::string::npos) {
        return {540, 960};
    }
    return {std::stoi(setting.substr(0, x)), std::stoi(setting.substr(x + 1))};
}

// The empty string stands for no root, no interface manager or no active screen. Step calls this
// on each frame until the menu shows, so it has to cope with a root that is not there yet.
std::string ActiveScreen() {
    AppManager* root = AppManager::GetInstance();
    InterfaceManager* screens = root != nullptr ? root->GetInterfaceManager() : nullptr;
    return screens != nullptr ? screens->GetActiveInterface() : std::string();
}

// Adds to the caller's totals instead of answering its own, so Summary can run it over the roots
// of two scenes with one pair of counters. The object itself is counted before its children.
void Count(const engine::SceneObject& object, int& objects, int& components) {
    ++objects;
    components += static_cast<int>(object.Components().size());
    for (const auto& child : object.Children()) {
        Count(*child, objects, components);
    }
}

} // namespace

// The run's state, kept out of the header so that App.h needs no platform types. Members are
// destroyed from last to first, so the device, declared first, outlives everything that was built
// on it.
struct App::Parts {
    std::unique_ptr<device::Device> device;
    // The same object as `device` under its concrete type, not owned here. Null in a window run;
    // ScriptStep dereferences it, which holds because scripts are only run from RunHeadless.
    device::HeadlessDevice* headless = nullptr;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<ui::UiRenderer> renderer;
    // A visitor script's run: what it saw, the script, its frames so far and their limit.
    std::unique_ptr<engine::ConsoleCapture> seen;
    std::unique_ptr<scripting::VisitorScript> script;
    scripting::VisitorScript::Hooks hooks;
    int scriptFrames = 0;
    int scriptFrameLimit = 0;
    // Switched on by the script's time-frames: every frame is then drawn and timed.
    bool timing = false;
    FrameTimes times;
    // Number of the camera picture whose tracking time was last added to `times`; -1 means none
    // yet, so the next picture counts as new.
    long lastCameraFrame = -1;
    // The drawn frames so far, for the window's frame limit and the first menu frame's line.
    std::chrono::steady_clock::time_point firstFrame;
    int framesShown = 0;
    bool menuDrawn = false;
#ifdef __EMSCRIPTEN__
    // The browser's camera permission, mirrored on the headless device of a visitor script.
    std::unique_ptr<device::BrowserCameraAccess> cameraAccess;
#endif
};

App::App(CommandLine line, Settings settings, std::filesystem::path assets,
         std::unique_ptr<scripting::VisitorScript> script)
    : line_(std::move(line)), settings_(std::move(settings)), assets_(std::move(assets)),
      script_(std::move(script)), parts_(std::make_unique<Parts>()) {}

App::~App() {
    // The engine's teardown hooks may still use the device.
    parts_->renderer.reset();
    // The renderer was built on a reference to the engine, so it goes first. Doing both here, not
    // in the implicit destruction, also keeps the rest of Parts, such as the console capture,
    // alive during the engine's teardown.
    parts_->engine.reset();
}

// Answers 2 when the cipher settings or the script file cannot be used, and 1 when the window, the
// build list or the first scene fails. Otherwise the status is that of the loop it ends in. Each
// failure is printed to stderr before returning.
int App::Run() {
    auto cipher = Norvale::Utils::CipherSettings::FromHexSalt(settings_.Get("cipher_password"),
                                                              settings_.Get("cipher_salt"));
    if (!cipher) {
        std::fprintf(stderr, "museum-ar: %s\n", cipher.Error().message.c_str());
        return 2;
    }
    Norvale::Utils::SecurityUtils::Configure(std::move(*cipher));
    // Set before the engine exists, because loading the scene starts app code that may ask for
    // these values.
    ServerConfig server;
    server.server_base = settings_.Get("server_base");
    server.videos_link = settings_.Get("videos_link");
    server.ping_address = settings_.Get("ping_address");
    server.ca_file = settings_.Get("ca_file");
    ServerConfig::Set(std::move(server));
    const device::ScreenSize size = WindowSize(settings_.Get("window"));
    std::unique_ptr<engine::Clock> clock;
    if (line_.headless) {
        auto headless = std::make_unique<device::HeadlessDevice>();
        headless->SetScreenSize(size);
        headless->SetSystemLanguage(SystemLanguage(settings_.Get("language")));
        // The plain pointer has to be taken before the move on the next line leaves `headless`
        // empty.
        parts_->headless = headless.get();
        parts_->device = std::move(headless);
        if (line_.realTime) {
            clock = std::make_unique<engine::RealClock>();
        } else {
            // Time moves by a fixed step per frame here, whatever the machine's speed, so a
            // headless run need not wait for real time to pass.
            clock = std::make_unique<engine::ManualClock>(kFrameSeconds);
        }
    } else {
        std::string error;
#ifdef __EMSCRIPTEN__
        auto window = device::BrowserDevice::Open("#canvas", size, error);
#else
        auto window = device::SdlDevice::Open("Museum AR", size, error);
#endif
        if (!window) {
            std::fprintf(stderr, "museum-ar: %s (run with --headless where there is no display)\n",
                         error.c_str());
            return 1;
        }
        // "system" leaves the device's own language: the locale, or the browser's.
        if (const std::string language = settings_.Get("language"); language != "system") {
            window->SetSystemLanguage(SystemLanguage(language));
        }
        parts_->device = std::move(window);
        clock = std::make_unique<engine::RealClock>();
    }
    parts_->device->SetCameraSource(settings_.Get("camera"));
    parts_->device->SetCameraPermission(PermissionOf(settings_.Get("camera_permission")));
    parts_->device->SetTrackingThread(TrackingThreadOf(settings_.Get("tracking_thread")));
#ifdef __EMSCRIPTEN__
    // Only "browser" asks the page itself. A headless device has no browser behind it, so a
    // separate access object is polled in ScriptStep and mirrored onto it. Otherwise the device is
    // the one BrowserDevice::Open gave above, which is what makes the cast valid.
    if (settings_.Get("camera_permission") == "browser") {
        if (parts_->headless != nullptr) {
            parts_->cameraAccess = std::make_unique<device::BrowserCameraAccess>();
        } else {
            static_cast<device::BrowserDevice&>(*parts_->device).UseBrowserCameraPermission();
        }
    }
#endif
    MenuView::exhibitionUrlSetting = settings_.Get("exhibition_url");
    // The engine takes over the clock but gets only a plain pointer to the device, which Parts
    // must therefore keep alive for longer than the engine.
    parts_->engine = std::make_unique<engine::Engine>(
        engine::EngineConfig{assets_, std::move(clock), parts_->device.get()});
    engine::Engine& engine = *parts_->engine;
    // Scene data names its components by type, so the types have to be registered before
    // LoadSceneNow below reads the first scene.
    RegisterAppTypes(engine);
    parts_->renderer = std::make_unique<ui::UiRenderer>(engine);

    // Build index 0 is the start scene; the name is null when the list is empty.
    const std::string* first = engine.Builds().NameAt(0);
    if (first == nullptr) {
        std::fprintf(stderr, "museum-ar: the build list %s names no scene\n",
                     (assets_ / "scenes/build.json").c_str());
        return 1;
    }
    if (base::Status s = engine.LoadSceneNow(*first); !s.Ok()) {
        std::fprintf(stderr, "museum-ar: %s\n", s.ErrorText().c_str());
        return 1;
    }
    return line_.headless ? RunHeadless() : RunWindow();
}

int App::RunHeadless() {
    engine::Engine& engine = *parts_->engine;
    if (line_.scriptFile.empty()) {
        engine.RunFrames(line_.frames > 0 ? line_.frames : kDefaultHeadlessFrames);
        std::printf("%s", Summary().c_str());
        return 0;
    }
    // What the visit saw, for the summary at its end.
    parts_->seen = std::make_unique<engine::ConsoleCapture>();
    // A script handed to the constructor is used as it is; only without one is the file read here,
    // and a file that fails to load ends the run with 2 before any script frame.
    if (!script_) {
        auto loaded = scripting::VisitorScript::Load(line_.scriptFile);
        if (!loaded.Ok()) {
            std::fprintf(stderr, "museum-ar: --script: %s\n", loaded.ErrorText().c_str());
            return 2;
        }
        script_ = std::make_unique<scripting::VisitorScript>(std::move(loaded.Value()));
    }
    parts_->script = std::move(script_);
    scripting::VisitorScript::Hooks& hooks = parts_->hooks;
    hooks.currentScreen = [] {
        return AppManager::GetInstance()->GetInterfaceManager()->GetActiveInterface();
    };
    hooks.screenMain = [](const std::string& name) {
        return AppManager::GetInstance()->GetInterfaceManager()->GetInterfaceGO(name);
    };
    hooks.screenshot = [this](const std::string& file) {
        // Untimed script frames are not drawn, so the framebuffer would hold an old picture or
        // none. Drawing now makes the file show the current state, and the picture corners are
        // printed only once the file was written.
        parts_->renderer->Render();
        base::Status status = parts_->renderer->Screenshot(file);
        if (status.Ok()) {
            PrintDrawnPictures(file);
        }
        return status;
    };
    hooks.timeFrames = [this](bool on) {
        parts_->timing = on;
        if (on) {
            // Each switch-on begins a fresh measurement. Forgetting the last camera picture lets
            // the one now showing count again, though an earlier measurement may have included it.
            // Switching off prints the result.
            parts_->times.Clear();
            parts_->lastCameraFrame = -1;
        } else {
            std::printf("museum-ar: %s\n", parts_->times.Summary().c_str());
            std::fflush(stdout);
        }
    };
    parts_->scriptFrameLimit = line_.frames > 0 ? line_.frames : kScriptFrameLimit;
#ifdef __EMSCRIPTEN__
    // The browser runs the script on its animation frames: nothing may block the page. Its end
    // is also left on the page for whoever drives it.
    engine::FrameLoop::Run([this] { return ScriptStep(); },
                           [this] {
                               const int status = ScriptEnded();
                               const std::string mark =
                                   "Module.scriptStatus = " + std::to_string(status);
                               emscripten_run_script(mark.c_str());
                           },
                           1.0 / kFrameSeconds);
    // This 0 says nothing about the script: its status goes to Module.scriptStatus when the loop's
    // end callback runs.
    return 0;
#else
    using Clock = std::chrono::steady_clock;
    const auto frameTime =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    // The start is taken anew before each step. With --real-time a step of 5 ms is followed by a
    // sleep of about 11.7 ms; one of 20 ms is not followed by any, and the lost time is not caught
    // up. Without it the frames run as fast as they can.
    for (auto start = Clock::now(); ScriptStep(); start = Clock::now()) {
        if (line_.realTime) {
            std::this_thread::sleep_until(start + frameTime);
        }
    }
    return ScriptEnded();
#endif
}

// Order within a step: limits, layout, camera permission, script, then the engine frame. The
// script thus acts on an up-to-date layout, and what it does is handled by the frame that follows.
// When it passes or fails, no further frame is run and the caller goes on to ScriptEnded.
bool App::ScriptStep() {
    engine::Engine& engine = *parts_->engine;
    if (parts_->scriptFrames >= parts_->scriptFrameLimit || engine.QuitRequested()) {
        return false;
    }
    // Nothing is drawn headless, but a visitor taps what a drawn frame would show: the
    // layout runs as the compositor would run it before drawing.
    for (ui::Canvas* canvas : ui::RootCanvases(engine)) {
        ui::LayoutRebuilder::Rebuild(canvas->Object());
    }
#ifdef __EMSCRIPTEN__
    if (parts_->cameraAccess) {
        parts_->cameraAccess->Update(*parts_->headless);
    }
#endif
    if (parts_->script->Step(engine, *parts_->headless, parts_->hooks) !=
        scripting::VisitorScript::State::Running) {
        return false;
    }
    if (parts_->timing) {
        // Drawn as a window would draw it, so the time is the whole frame's.
        const auto start = std::chrono::steady_clock::now();
        engine.RunFrame();
        parts_->renderer->Render();
        const double ms = SecondsBetween(start, std::chrono::steady_clock::now()) * 1000.0;
        double trackMs = 0.0;
        std::size_t plates = 0;
        if (const auto* background = engine.FindFirst<tracking::CameraBackground>()) {
            const tracking::ArFrame& frame = background->Frame();
            // One camera picture can stay up for several drawn frames, and its tracking cost must
            // count once. If picture 7 took 4 ms and shows for two frames, the first adds 4 and
            // the second 0. The plates are counted on both, since they are followed on both.
            if (frame.number != parts_->lastCameraFrame) {
                parts_->lastCameraFrame = frame.number;
                trackMs = frame.trackMs;
            }
            plates = frame.trackables.size();
        }
        parts_->times.Add(ms, trackMs, plates);
    } else {
        engine.RunFrame();
    }
    ++parts_->scriptFrames;
    return true;
}

// Prints one line per picture, each corner as source>screen, for example "0,0>12.5,40.0". The two
// lists are read by the same index, so `screen` needs an entry for each one in `source`.
void App::PrintDrawnPictures(const std::string& file) {
    for (tracking::CameraBackground* background :
         parts_->engine->FindAll<tracking::CameraBackground>()) {
        for (const tracking::CameraBackground::DrawnPicture& drawn : background->Drawn()) {
            std::printf("museum-ar: %s shows %s's %dx%d picture at", file.c_str(),
                        drawn.object.c_str(), drawn.width, drawn.height);
            for (std::size_t i = 0; i < drawn.source.size(); ++i) {
                std::printf(" %.0f,%.0f>%.1f,%.1f", drawn.source[i].x, drawn.source[i].y,
                            drawn.screen[i].x, drawn.screen[i].y);
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

int App::ScriptEnded() {
    const engine::Engine& engine = *parts_->engine;
    const scripting::VisitorScript& script = *parts_->script;
    // Failure is the default: only a script that reached Passed turns it into 0. One still Running
    // was stopped from outside and counts as failed too.
    int status = 1;
    switch (script.GetState()) {
    case scripting::VisitorScript::State::Passed:
        std::printf("museum-ar: script %s passed after %llu frames (%.2f s of clock time)\n",
                    line_.scriptFile.c_str(), static_cast<unsigned long long>(engine.Time().frame),
                    engine.Time().time);
        std::printf("%s%s", Summary().c_str(), PlatesSeen(*parts_->seen).c_str());
        status = 0;
        break;
    case scripting::VisitorScript::State::Failed:
        std::fprintf(stderr, "museum-ar: %s\n", script.Failure().c_str());
        break;
    case scripting::VisitorScript::State::Running:
        std::fprintf(stderr, "museum-ar: script %s did not finish within %d frames\n",
                     line_.scriptFile.c_str(), parts_->scriptFrameLimit);
        break;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

int App::RunWindow() {
    // The splash screen waits on the engine clock, which starts with the first frame: its wait
    // is the time from that frame to the one that opens the menu. What the visitor waits for
    // beyond it is the start-up before the first frame and that last frame's work.
    parts_->firstFrame = std::chrono::steady_clock::now();
    engine::FrameLoop::Run([this] { return Step(); },
                           [this] {
                               std::printf("%s", Summary().c_str());
                               std::fflush(stdout);
                           },
                           1.0 / kFrameSeconds);
    return 0;
}

bool App::Step() {
    engine::Engine& engine = *parts_->engine;
    using Clock = std::chrono::steady_clock;
    // Taken before the frame's work, so that the work of the frame that opens the menu is not
    // booked as splash wait below.
    const Clock::time_point frameStart = Clock::now();
    engine.RunFrame();
    parts_->renderer->Render();
    parts_->device->Present(parts_->renderer->Framebuffer());
    // Reported once, after the frame was presented. If the first frame starts 0.8 s after launch
    // and the menu's frame starts at 3.8 s and is shown at 3.9 s, the total is 3.9, the splash
    // wait 3.0 and the remainder 0.9.
    if (!parts_->menuDrawn && ActiveScreen() == "Menu") {
        parts_->menuDrawn = true;
        const double total = SecondsBetween(launchedAt, Clock::now());
        const double splash = SecondsBetween(parts_->firstFrame, frameStart);
        std::printf("museum-ar: first menu frame drawn %.3f s after launch, %.3f s without "
                    "the splash screen's wait of %.3f s\n",
                    total, total - splash, splash);
        std::fflush(stdout);
    }
    ++parts_->framesShown;
    // The frame just shown is already counted: with --frames 3 the third call compares 3 < 3 and
    // stops. A limit of 0 or less means no limit, so only a quit request ends the loop.
    return !engine.QuitRequested() && (line_.frames <= 0 || parts_->framesShown < line_.frames);
}

// Works from the console lines that begin with the fixed text; what follows it is the plate's
// name. The set drops repeats and sorts, so lines for B, A and B again give "2 (A, B)". With no
// plate the brackets are left out.
std::string App::PlatesSeen(const engine::ConsoleCapture& console) {
    static constexpr std::string_view kLine = "AR: recognised plate ";
    std::set<std::string> plates;
    for (const auto& line : console.Lines()) {
        if (line.text.rfind(kLine, 0) == 0) {
            plates.insert(line.text.substr(kLine.size()));
        }
    }
    std::string names;
    for (const std::string& plate : plates) {
        names += (names.empty() ? "" : ", ") + plate;
    }
    return "museum-ar: plates recognised in the camera scene: " + std::to_string(plates.size()) +
           (plates.empty() ? "" : " (" + names + ")") + ".\n";
}

// Counts both the active scene and the kept one, while the printed name and build index are the
// active scene's alone. A missing root or manager leaves its defaults: screen "none", an empty
// history, 0 of 0 videos.
std::string App::Summary() const {
    const engine::Engine& engine = *parts_->engine;
    int objects = 0;
    int components = 0;
    for (const engine::Scene* scene : {&engine.ActiveScene(), &engine.KeptScene()}) {
        for (const auto& root : scene->Roots()) {
            Count(*root, objects, components);
        }
    }
    std::string screen = "none";
    std::string history;
    int cached = 0;
    int total = 0;
    if (AppManager* root = AppManager::GetInstance()) {
        if (InterfaceManager* screens = root->GetInterfaceManager()) {
            const std::string active = screens->GetActiveInterface();
            screen = active.empty() ? "none" : active;
            for (const auto& entry : screens->Historic()) {
                history += (history.empty() ? "" : ", ") + entry.name;
            }
        }
        if (VideoManager* videos = root->GetVideoManager()) {
            total = videos->Total();
            for (const std::string& name : videos->ArVideoNames()) {
                cached += videos->CheckFile(name + ".mp4") ? 1 : 0;
            }
        }
    }
    // A long screen history can exceed the buffer; snprintf then cuts the text and still
    // terminates it. The background line is appended to the string afterwards, so it cannot be
    // cut.
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "museum-ar: ran scene '%s' (build index %d): %d objects, %d components, %llu frames, "
        "%.2f s of clock time.\n"
        "museum-ar: screen '%s', history [%s], %d of %d AR videos cached.\n",
        engine.ActiveScene().Name().c_str(), engine.ActiveScene().BuildIndex(), objects, components,
        static_cast<unsigned long long>(engine.Time().frame), engine.Time().time, screen.c_str(),
        history.c_str(), cached, total);
    std::string summary = text;
    if (parts_->device->InBackground()) {
        summary += "museum-ar: the app is in the background.\n";
    }
    return summary;
}

} // namespace app
