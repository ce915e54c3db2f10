#pragma once

#include "platform/base/Result.h"
#include "platform/scripting/ScriptHooks.h"
#include "platform/scripting/detail/ScriptCommand.h"
#include "platform/scripting/detail/ScriptSteps.h"

#include <memory>
#include <string>
#include <vector>

namespace device {
class HeadlessDevice;
}
namespace engine {
class ConsoleCapture;
class Engine;
} // namespace engine

namespace scripting {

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
    using Hooks = ScriptHooks;

    enum class State { Running, Passed, Failed };

    // Refuses the whole script, naming the line, when a command is unknown or malformed.
    static base::Result<VisitorScript> Parse(const std::string& text, const std::string& source);
    static base::Result<VisitorScript> Load(const std::string& file);

    VisitorScript(VisitorScript&&) noexcept;
    VisitorScript& operator=(VisitorScript&&) noexcept;
    ~VisitorScript();

    // Call once before every engine frame: it acts, and checks what the last frame did.
    State Step(engine::Engine& engine, device::HeadlessDevice& device, const Hooks& hooks);
    State GetState() const { return state_; }
    // "FILE:LINE: COMMAND: what went wrong" after a failure.
    const std::string& Failure() const { return failure_; }

private:
    VisitorScript(std::string source, std::vector<detail::ScriptCommand> commands);
    void Fail(const detail::ScriptCommand& command, const std::string& why);
    void Next();

    std::string source_;
    std::vector<detail::ScriptCommand> commands_;
    std::size_t current_ = 0;
    bool started_ = false;   // the current command has begun
    double startTime_ = 0.0; // clock time it began
    detail::PointerState pointer_;
    State state_ = State::Running;
    std::string failure_;
    std::unique_ptr<engine::ConsoleCapture> console_;
};

} // namespace scripting
