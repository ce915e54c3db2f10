#include "platform/scripting/detail/ScriptSteps.h"

#include "platform/device/HeadlessDevice.h"
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace scripting::detail {
namespace {

using Kind = StepOutcome::Kind;

StepOutcome Outcome(Kind kind) {
    return {kind, {}};
}
StepOutcome Failed(std::string why) {
    return {Kind::Failed, std::move(why)};
}

// A PATH from the top of the scene ("Canvas/Menu/Start"), or "SCREEN:a/b" below the main
// object of a registered screen; `error` says why nothing was found.
engine::SceneObject* Resolve(const StepContext& c, const std::string& path, std::string& error) {
    if (const std::size_t colon = path.find(':'); colon != std::string::npos) {
        const std::string screen = path.substr(0, colon);
        if (!c.hooks.screenMain) {
            error = "this app has no screen registry";
            return nullptr;
        }
        engine::SceneObject* main = c.hooks.screenMain(screen);
        if (main == nullptr) {
            error = "no screen named '" + screen + "'";
            return nullptr;
        }
        engine::SceneObject* found = main->Find(path.substr(colon + 1));
        if (found == nullptr) {
            error = "no object '" + path.substr(colon + 1) + "' below screen " + screen;
        }
        return found;
    }
    const engine::Engine& engine = c.engine;
    for (const engine::Scene* scene : {&engine.ActiveScene(), &engine.KeptScene()}) {
        if (engine::SceneObject* found = scene->Find(path)) {
            return found;
        }
    }
    error = "no object at '" + path + "'";
    return nullptr;
}

// Active, and drawn by its graphic and by its renderer when it has them (a 3D object such as
// an image target's plane shows while its renderer draws it).
bool Shown(const StepContext& c, const std::string& path) {
    std::string error;
    engine::SceneObject* object = Resolve(c, path, error);
    if (object == nullptr || !object->ActiveInHierarchy()) {
        return false;
    }
    bool shown = true;
    if (auto* graphic = object->GetComponent<ui::Graphic>()) {
        shown = graphic->IsEnabled();
    }
    if (auto* renderer = object->GetComponent<engine::Renderer>()) {
        shown = shown && renderer->IsEnabled();
    }
    return shown;
}

StepOutcome Step(const Wait& wait, StepContext& c) {
    return c.elapsed + 1e-9 < wait.seconds ? Outcome(Kind::Pending) : Outcome(Kind::Done);
}

bool Met(const WaitUntil& wait, const StepContext& c) {
    switch (wait.what) {
    case WaitUntil::What::Screen:
        return c.hooks.currentScreen && c.hooks.currentScreen() == wait.names[0];
    case WaitUntil::What::Scene:
        return c.engine.ActiveScene().Name() == wait.names[0];
    case WaitUntil::What::Log:
        return c.console.Contains(wait.names[0]);
    case WaitUntil::What::Shown:
        return std::all_of(wait.names.begin(), wait.names.end(),
                           [&](const std::string& path) { return Shown(c, path); });
    }
    return false;
}

StepOutcome Step(const WaitUntil& wait, StepContext& c) {
    if (Met(wait, c)) {
        return Outcome(Kind::Done);
    }
    if (c.elapsed >= wait.timeout) {
        return Failed("not met within " + wait.timeoutText + " s");
    }
    return Outcome(Kind::Pending);
}

// The first frame of a tap, press or drag: the pointer goes down on the object's centre.
StepOutcome PointerDown(const std::string& path, StepContext& c) {
    std::string error;
    engine::SceneObject* object = Resolve(c, path, error);
    const ui::RectTransform* rect =
        object != nullptr ? object->GetComponent<ui::RectTransform>() : nullptr;
    if (object == nullptr || rect == nullptr) {
        return Failed(object == nullptr ? error : "the object has no layout rectangle");
    }
    const ui::Vec2 centre = rect->ScreenCenter();
    c.pointer.x = centre.x;
    c.pointer.y = centre.y;
    c.device.PointerDown(c.pointer.x, c.pointer.y);
    c.pointer.pressed = true;
    ++c.pointer.frame;
    return Outcome(Kind::Pending);
}

void PointerUp(StepContext& c, float x, float y) {
    c.device.PointerUp(x, y);
    c.pointer.pressed = false;
}

StepOutcome Step(const Tap& tap, StepContext& c) {
    if (c.pointer.frame == 0) {
        return PointerDown(tap.path, c);
    }
    PointerUp(c, c.pointer.x, c.pointer.y);
    return Outcome(Kind::DoneFrame);
}

StepOutcome Step(const Press& press, StepContext& c) {
    const StepOutcome down = PointerDown(press.path, c);
    return down.kind == Kind::Failed ? down : Outcome(Kind::DoneFrame);
}

StepOutcome Step(const Release&, StepContext& c) {
    if (c.pointer.pressed) {
        PointerUp(c, c.pointer.x, c.pointer.y);
    }
    return Outcome(Kind::DoneFrame);
}

// Down on the object, then a straight move by (DX, DY) over SECONDS, then up.
StepOutcome Step(const Drag& drag, StepContext& c) {
    if (c.pointer.frame == 0) {
        return PointerDown(drag.path, c);
    }
    const double t = drag.seconds <= 0.0 ? 1.0 : std::min(1.0, c.elapsed / drag.seconds);
    const float x = c.pointer.x + static_cast<float>(drag.dx * t);
    const float y = c.pointer.y + static_cast<float>(drag.dy * t);
    c.device.PointerMove(x, y);
    ++c.pointer.frame;
    if (t < 1.0) {
        return Outcome(Kind::Pending);
    }
    PointerUp(c, x, y);
    return Outcome(Kind::DoneFrame);
}

StepOutcome Step(const Type& type, StepContext& c) {
    c.device.Type(type.text);
    return Outcome(Kind::DoneFrame);
}

StepOutcome Step(const KeyBack&, StepContext& c) {
    c.device.PressBack();
    return Outcome(Kind::DoneFrame);
}

StepOutcome Step(const Screenshot& shot, StepContext& c) {
    if (!c.hooks.screenshot) {
        return Failed("this app takes no screenshots");
    }
    // A script names where its pictures go; the folder is made on the first one.
    if (const std::filesystem::path folder = std::filesystem::path(shot.file).parent_path();
        !folder.empty()) {
        std::error_code ignored; // a folder that cannot be made fails the screenshot below
        std::filesystem::create_directories(folder, ignored);
    }
    if (const base::Status status = c.hooks.screenshot(shot.file); !status.Ok()) {
        return Failed(status.ErrorText());
    }
    return Outcome(Kind::Done);
}

StepOutcome Step(const ExpectScreen& expect, StepContext& c) {
    const std::string current =
        c.hooks.currentScreen ? c.hooks.currentScreen() : std::string("(no registry)");
    if (current != expect.name) {
        return Failed("the screen is '" + current + "'");
    }
    return Outcome(Kind::Done);
}

StepOutcome Step(const ExpectText& expect, StepContext& c) {
    std::string error;
    engine::SceneObject* object = Resolve(c, expect.path, error);
    const ui::Text* label =
        object != nullptr ? object->GetComponentInChildren<ui::Text>(true) : nullptr;
    if (label == nullptr) {
        return Failed(object == nullptr ? error : "no text label there");
    }
    if (label->GetText() != expect.text) {
        return Failed("the label shows '" + label->GetText() + "'");
    }
    return Outcome(Kind::Done);
}

// The visitor's answer to the camera prompt, or the switch on the settings page.
StepOutcome Step(const Permission& permission, StepContext& c) {
    c.device.AnswerCameraPermission(permission.grant);
    return Outcome(Kind::Done);
}

// Times every frame from its first step until its seconds have passed, then has the app print
// what they took.
StepOutcome Step(const TimeFrames& timing, StepContext& c) {
    if (!c.hooks.timeFrames) {
        return Failed("this app does not time its frames");
    }
    if (c.first) {
        c.hooks.timeFrames(true);
    }
    if (c.elapsed + 1e-9 < timing.seconds) {
        return Outcome(Kind::Pending);
    }
    c.hooks.timeFrames(false);
    return Outcome(Kind::Done);
}

StepOutcome Step(const Quit&, StepContext&) {
    return Outcome(Kind::Quit);
}

} // namespace

StepOutcome StepCommand(const Action& action, StepContext& context) {
    return std::visit([&](const auto& command) { return Step(command, context); }, action);
}

} // namespace scripting::detail
