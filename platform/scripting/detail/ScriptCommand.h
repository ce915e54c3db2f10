#pragma once

#include <string>
#include <variant>
#include <vector>

namespace scripting::detail {

// One line of a visitor script, parsed once: what it does and its checked arguments.
struct Wait {
    double seconds = 0.0;
};
struct WaitUntil {
    enum class What { Screen, Scene, Shown, Log };
    What what = What::Screen;
    std::vector<std::string> names; // the screen, scene or log text; every path for Shown
    double timeout = 0.0;
    std::string timeoutText; // as written, for the failure line
};
struct Tap {
    std::string path;
};
struct Press {
    std::string path;
};
struct Release {};
struct Drag {
    std::string path;
    double dx = 0.0;
    double dy = 0.0;
    double seconds = 0.0;
};
struct Type {
    std::string text;
};
struct KeyBack {};
struct Screenshot {
    std::string file;
};
struct ExpectScreen {
    std::string name;
};
struct ExpectText {
    std::string path;
    std::string text;
};
struct Permission {
    bool grant = false;
};
struct TimeFrames {
    double seconds = 0.0;
};
struct Quit {};

using Action = std::variant<Wait, WaitUntil, Tap, Press, Release, Drag, Type, KeyBack, Screenshot,
                            ExpectScreen, ExpectText, Permission, TimeFrames, Quit>;

struct ScriptCommand {
    int line = 0;
    std::string text; // the line as written
    Action action;
};

} // namespace scripting::detail
