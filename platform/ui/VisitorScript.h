#pragma once

#include "platform/engine/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace device {
class HeadlessDevice;
}
namespace engine {
class ConsoleCapture;
class Engine;
class SceneObject;
} // namespace engine

namespace ui {

// A visitor's actions on the headless app, one command a line ("#" starts a comment):
//   wait SECONDS                      wait-until screen|scene NAME [TIMEOUT]
//   wait-until shown PATH... [TIMEOUT] (every PATH at once)   wait-until log TEXT [TIMEOUT]
//   tap PATH   press PATH   release   drag PATH DX DY SECONDS
//   type TEXT   key back   screenshot FILE
//   expect screen NAME   expect-text PATH TEXT   quit
//   permission camera grant|deny      (the visitor's answer to the camera prompt, or the
//                                      switch on the app's settings page)
//   time-frames SECONDS               (the app draws and times every frame for that long,
//                                      then prints what they took)
// TEXT may be quoted ("a b", with \n for a line break); TIMEOUT defaults to 10 seconds of clock
// time. A PATH is an object path from the top of the scene ("Canvas/Menu/Start"), or "SCREEN:a/b"
// below the main object of the registered screen SCREEN.
class VisitorScript {
public:
    struct Command {
        int line = 0;
        std::string verb;
        std::vector<std::string> args;
        std::string text; // the line as written
    };

    // What the app answers about its screens; without them the screen commands fail.
    struct Hooks {
        std::function<std::string()> currentScreen;
        std::function<engine::SceneObject*(const std::string& screen)> screenMain;
        std::function<engine::Status(const std::string& file)> screenshot;
        // true: from the next frame on, draw and time every frame; false: stop and print the
        // times.
        std::function<void(bool on)> timeFrames;
    };

    enum class State { Running, Passed, Failed };

    // Refuses the whole script, naming the line, when a command is unknown or malformed.
    static engine::Result<VisitorScript> Parse(const std::string& text, const std::string& source);
    static engine::Result<VisitorScript> Load(const std::string& file);

    VisitorScript(VisitorScript&&) noexcept;
    VisitorScript& operator=(VisitorScript&&) noexcept;
    ~VisitorScript();

    // Call once before every engine frame: it acts, and checks what the last frame did.
    State Step(engine::Engine& engine, device::HeadlessDevice& device, const Hooks& hooks);
    State GetState() const { return state_; }
    // "FILE:LINE: COMMAND: what went wrong" after a failure.
    const std::string& Failure() const { return failure_; }
    const std::vector<Command>& Commands() const { return commands_; }

private:
    VisitorScript() = default;
    engine::SceneObject* Resolve(engine::Engine& engine, const Hooks& hooks,
                                 const std::string& path, std::string& error) const;
    void Fail(const Command& command, const std::string& why);
    void Next();

    std::string source_;
    std::vector<Command> commands_;
    std::size_t current_ = 0;
    bool started_ = false;   // the current command has begun
    double startTime_ = 0.0; // clock time it began
    int stepFrame_ = 0;      // frames into a press, release or drag
    float pressX_ = 0.0f;
    float pressY_ = 0.0f;
    bool pressed_ = false;
    bool timing_ = false; // a time-frames command has switched the app's timing on
    State state_ = State::Running;
    std::string failure_;
    std::unique_ptr<engine::ConsoleCapture> console_;
};

} // namespace ui
