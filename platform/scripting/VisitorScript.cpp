/*
 * Runs a parsed script against the engine, with one call to Step before each frame. Parse and Load
 * check and build the whole command list up front; Step then walks it by index, handing each
 * command to StepCommand until one needs another frame, one fails or the list ends. Passed and
 * Failed are final: later calls run no more commands and return the same state.
 */
#include "platform/scripting/VisitorScript.h"

#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "platform/scripting/detail/ScriptParser.h"

#include <fstream>
#include <sstream>

namespace scripting {

VisitorScript::VisitorScript(std::string source, std::vector<detail::ScriptCommand> commands)
    : source_(std::move(source)), commands_(std::move(commands)) {}
// Defaulted here because the header only forward-declares ConsoleCapture, and destroying the
// unique_ptr to it needs the complete type.
VisitorScript::VisitorScript(VisitorScript&&) noexcept = default;
VisitorScript& VisitorScript::operator=(VisitorScript&&) noexcept = default;
VisitorScript::~VisitorScript() = default;

base::Result<VisitorScript> VisitorScript::Parse(const std::string& text,
                                                 const std::string& source) {
    base::Result<std::vector<detail::ScriptCommand>> commands = detail::ParseScript(text, source);
    if (!commands.Ok()) {
        return base::Result<VisitorScript>::Fail(commands.ErrorText());
    }
    return VisitorScript(source, std::move(commands).Value());
}

base::Result<VisitorScript> VisitorScript::Load(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        return base::Result<VisitorScript>::Fail("script " + file + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file);
}

void VisitorScript::Fail(const detail::ScriptCommand& command, const std::string& why) {
    state_ = State::Failed;
    failure_ = source_ + ":" + std::to_string(command.line) + ": " + command.text + ": " + why;
}

// Only the pointer's frame count restarts, which makes a following tap or drag begin with its
// pointer-down. Its position and pressed flag stay, so a later release lifts it where a press put
// it.
void VisitorScript::Next() {
    ++current_;
    started_ = false;
    pointer_.frame = 0;
}

VisitorScript::State VisitorScript::Step(engine::Engine& engine, device::HeadlessDevice& device,
                                         const Hooks& hooks) {
    using Kind = detail::StepOutcome::Kind;
    if (!console_) {
        console_ = std::make_unique<engine::ConsoleCapture>();
    }
    // Commands that finish at once run back to back within one step.
    for (int guard = 0; guard < 10000 && state_ == State::Running; ++guard) {
        if (current_ >= commands_.size()) {
            state_ = State::Passed;
            break;
        }
        const detail::ScriptCommand& command = commands_[current_];
        const double now = engine.Time().time;
        const bool first = !started_;
        if (first) {
            started_ = true;
            startTime_ = now;
        }
        // Elapsed time is 0 on a command's first step, so time spent in earlier commands never
        // counts towards its wait or time-out.
        detail::StepContext context{engine, device, hooks, *console_, pointer_, now - startTime_};
        context.first = first;
        const detail::StepOutcome outcome = detail::StepCommand(command.action, context);
        switch (outcome.kind) {
        case Kind::Pending:
            return state_;
        case Kind::Done:
            Next();
            break;
        case Kind::DoneFrame:
            // Returning lets a frame run before the next command. A script ending in a tap thus
            // still reports Running here, and Passed at the next call.
            Next();
            return state_;
        case Kind::Failed:
            Fail(command, outcome.why);
            break;
        case Kind::Quit:
            state_ = State::Passed;
            current_ = commands_.size();
            break;
        }
    }
    return state_;
}

} // namespace scripting
