#pragma once

#include "app/CommandLine.h"
#include "app/Settings.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine {
class ConsoleCapture;
}
namespace scripting {
class VisitorScript;
}

namespace app {

// Wires the platform together for one run: the device (a window or headless), the engine on
// the first scene of the build, the compositor, and a visitor script when one is given.
class App {
public:
    // `script`: the visitor script of --script, read before the run (none: read here).
    App(CommandLine line, Settings settings, std::filesystem::path assets,
        std::unique_ptr<scripting::VisitorScript> script = nullptr);
    ~App();

    // Runs to the end; answers the process exit status.
    int Run();

private:
    int RunHeadless();
    int RunWindow();
    // One frame of a visitor script; answers whether to go on.
    bool ScriptStep();
    // Prints how the script ended; answers the exit status.
    int ScriptEnded();
    // One drawn frame; answers whether to go on.
    bool Step();
    std::string Summary() const;
    // After a screenshot: "FILE shows OBJECT's WxH picture at" each corner of the picture and
    // where it landed, for every picture the camera scene laid over the camera's.
    void PrintDrawnPictures(const std::string& file);
    // "plates recognised in the camera scene: N (names)", from the run's log.
    static std::string PlatesSeen(const engine::ConsoleCapture& console);

    CommandLine line_;
    Settings settings_;
    std::filesystem::path assets_;
    std::unique_ptr<scripting::VisitorScript> script_;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace app
