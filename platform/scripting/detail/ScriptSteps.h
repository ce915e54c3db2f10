#pragma once

#include "platform/scripting/ScriptHooks.h"
#include "platform/scripting/detail/ScriptCommand.h"

#include <string>

namespace device {
class HeadlessDevice;
}
namespace engine {
class ConsoleCapture;
class Engine;
} // namespace engine

namespace scripting::detail {

// The pointer as the script left it: where it went down, whether it is still down, and how
// many frames the current press, tap or drag has run.
struct PointerState {
    float x = 0.0f;
    float y = 0.0f;
    bool pressed = false;
    int frame = 0;
};

// What a command's step needs: the app it acts on and what the script has seen so far.
struct StepContext {
    engine::Engine& engine;
    device::HeadlessDevice& device;
    const ScriptHooks& hooks;
    const engine::ConsoleCapture& console;
    PointerState& pointer;
    double elapsed = 0.0; // clock time since the command began
    bool first = false;   // the command's first step
};

// How a step left its command.
struct StepOutcome {
    enum class Kind {
        Pending,   // not done: try again next frame
        Done,      // done: the next command runs at once
        DoneFrame, // done: the next command runs next frame
        Failed,    // the script fails with `why`
        Quit,      // the script ends here and passes
    };
    Kind kind = Kind::Done;
    std::string why;
};

// One frame's step of a command.
StepOutcome StepCommand(const Action& action, StepContext& context);

} // namespace scripting::detail
