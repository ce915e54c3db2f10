/*
 * Turns a line-based script into checked commands and plays them against a running engine, feeding
 * pointer, text and key input to a headless device and testing what the engine then shows. Parse
 * refuses a bad line before anything runs, so Step indexes arguments and ignores the result of
 * Number without checking again. Step keeps its place in current_ between calls; a command that
 * needs time or a frame to pass returns early and is entered again on the next call. The pressed
 * pointer and its position outlive a command, so a later release can use them. The first failure
 * is final, as Step acts only while the state is Running.
 */
#include "platform/ui/VisitorScript.h"

#include "platform/device/HeadlessDevice.h"
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ui {
namespace {

// The failure message in Step spells this value out as "10", so the two must change together.
constexpr double kDefaultTimeout = 10.0;

// Both limits are inclusive and do not count the verb itself.
struct Shape {
    const char* verb;
    int minArgs;
    int maxArgs;
};

// Parse looks verbs up here, but Step needs a matching branch as well: a verb without one would
// never advance. The limit of nine for wait-until exists for its shown form; CheckCommand holds
// the other forms to three.
constexpr Shape kShapes[] = {
    {"wait", 1, 1},       {"wait-until", 2, 9},  {"tap", 1, 1},         {"press", 1, 1},
    {"release", 0, 0},    {"drag", 4, 4},        {"type", 1, 1},        {"key", 1, 1},
    {"screenshot", 1, 1}, {"expect", 2, 2},      {"expect-text", 2, 2}, {"quit", 0, 0},
    {"permission", 2, 2}, {"time-frames", 1, 1},
};

// Splits a line at whitespace. A quote opens a quoted word only at the start of a token, and the
// closing quote ends the token even when no space follows, so "a b"c gives two tokens, a b and c.
engine::Result<std::vector<std::string>> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        // isspace is undefined for negative values, which a plain char may hold for bytes of
        // non-ASCII text, hence the cast.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) {
            ++i;
        }
        // Without this stop, trailing spaces would add an empty token at the end of the line.
        if (i >= line.size()) {
            break;
        }
        std::string token;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash that ends the line has nothing to escape and is kept as an ordinary
                // character.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    // \n is a line break; any other escaped character stands for itself.
                    token += line[i + 1] == 'n' ? '\n' : line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    token += line[i++];
                }
            }
            if (!closed) {
                return engine::Result<std::vector<std::string>>::Error("a quote is not closed");
            }
        } else {
            // Quotes and backslashes inside an unquoted word have no special meaning and are
            // copied as they are.
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) == 0) {
                token += line[i++];
            }
        }
        out.push_back(token);
    }
    return out;
}

// The whole text must be a number, so 5s is refused because strtod stops at the s. Infinities, NaN
// and values beyond a million either way are refused too. The output is overwritten even when the
// result is false.
bool Number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out) &&
           out >= -1e6 && out <= 1e6;
}

// "wait-until shown A B 5": every PATH at once, and the last word a time-out when it is a
// number (an object path never is); the other kinds take one name and maybe a time-out.
bool HasTimeout(const VisitorScript::Command& c) {
    double value = 0.0;
    if (c.args[0] != "shown") {
        return c.args.size() == 3;
    }
    // At least three words are needed so that one path remains: "shown 5" waits for an object
    // named 5, while "shown A 5" waits up to 5 seconds for A. A last word outside the range Number
    // accepts counts as a path.
    return c.args.size() >= 3 && Number(c.args.back(), value);
}

// Returns an empty string when the command is acceptable. Parse must have checked the argument
// count first, because the arguments are indexed here without a look at the size.
std::string CheckCommand(const VisitorScript::Command& c) {
    double value = 0.0;
    if (c.verb == "wait" && (!Number(c.args[0], value) || value < 0)) {
        return "expected a number of seconds";
    }
    if (c.verb == "time-frames" && (!Number(c.args[0], value) || value <= 0)) {
        return "expected a positive number of seconds";
    }
    if (c.verb == "wait-until") {
        const std::string& what = c.args[0];
        if (what != "screen" && what != "scene" && what != "shown" && what != "log") {
            return "expected screen, scene, shown or log after wait-until";
        }
        if (what != "shown" && c.args.size() > 3) {
            return "wrong number of arguments";
        }
        if (what != "shown" && c.args.size() == 3 && (!Number(c.args[2], value) || value <= 0)) {
            return "the time-out must be a positive number of seconds";
        }
        // The last word is already known to be a number here, so only its sign can fail: "shown A
        // -1" is refused instead of treating -1 as a path.
        if (what == "shown" && HasTimeout(c) && (!Number(c.args.back(), value) || value <= 0)) {
            return "the time-out must be a positive number of seconds";
        }
    }
    if (c.verb == "drag") {
        // Checks DX, DY and SECONDS, which follow the path. A negative duration passes, and Step
        // then treats it like zero.
        for (std::size_t i = 1; i < 4; ++i) {
            if (!Number(c.args[i], value)) {
                return "expected drag PATH DX DY SECONDS";
            }
        }
    }
    if (c.verb == "key" && c.args[0] != "back") {
        return "the only key is back";
    }
    if (c.verb == "permission" &&
        (c.args[0] != "camera" || (c.args[1] != "grant" && c.args[1] != "deny"))) {
        return "expected permission camera grant|deny";
    }
    if (c.verb == "expect" && c.args[0] != "screen") {
        return "expected expect screen NAME";
    }
    return {};
}

} // namespace

// These are defined here and not in the header because destroying the unique_ptr to ConsoleCapture
// needs the complete type, which the header only declares.
VisitorScript::VisitorScript(VisitorScript&&) noexcept = default;
VisitorScript& VisitorScript::operator=(VisitorScript&&) noexcept = default;
VisitorScript::~VisitorScript() = default;

// Gives either the whole script or the first error, never a partial script. Text without commands
// is valid and passes on the first Step.
engine::Result<VisitorScript> VisitorScript::Parse(const std::string& text,
                                                   const std::string& source) {
    VisitorScript script;
    script.source_ = source;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the source.
        ++number;
        // getline removes only the newline. The tokenizer would skip a carriage return as
        // whitespace, but command.text would carry it into failure messages.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        auto tokens = Tokens(line);
        const std::string where = source + ":" + std::to_string(number) + ": ";
        if (!tokens.Ok()) {
            return engine::Result<VisitorScript>::Error(where + tokens.ErrorText());
        }
        // Only a line whose first token begins with # is a comment, indented or not; a # after a
        // command is an ordinary argument and counts towards the limits. Comment lines are
        // tokenized too, so a word in one that opens a quote must also close it.
        if (tokens->empty() || tokens->front().front() == '#') {
            continue;
        }
        Command command;
        command.line = number;
        command.verb = tokens->front();
        command.args.assign(tokens->begin() + 1, tokens->end());
        command.text = line;
        const Shape* shape = nullptr;
        for (const Shape& s : kShapes) {
            if (command.verb == s.verb) {
                shape = &s;
            }
        }
        if (shape == nullptr) {
            return engine::Result<VisitorScript>::Error(where + "unknown command '" + command.verb +
                                                        "'");
        }
        const int count = static_cast<int>(command.args.size());
        if (count < shape->minArgs || count > shape->maxArgs) {
            return engine::Result<VisitorScript>::Error(where + command.verb +
                                                        ": wrong number of arguments");
        }
        // Has to follow the count check above, which makes the indexing in CheckCommand valid.
        if (const std::string problem = CheckCommand(command); !problem.empty()) {
            return engine::Result<VisitorScript>::Error(where + command.verb + ": " + problem);
        }
        script.commands_.push_back(std::move(command));
    }
    return script;
}

// Passes the file path on as the source name, so parse and run-time messages alike begin with it.
engine::Result<VisitorScript> VisitorScript::Load(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        return engine::Result<VisitorScript>::Error("script " + file + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file);
}

// Leaves current_ on the failed command. The loop in Step ends because the state is no longer
// Running, even where no break follows the call.
void VisitorScript::Fail(const Command& command, const std::string& why) {
    state_ = State::Failed;
    failure_ = source_ + ":" + std::to_string(command.line) + ": " + command.text + ": " + why;
}

// Clearing started_ makes the next command take its own start time, and a zero stepFrame_ makes a
// pointer command begin with its press. The press position and pressed_ are left alone for
// release.
void VisitorScript::Next() {
    ++current_;
    started_ = false;
    stepFrame_ = 0;
}

// Splits at the first colon: "menu:List/Item" looks for List/Item below the main object of screen
// menu. A null result comes with a reason in error; on success error is left untouched.
engine::SceneObject* VisitorScript::Resolve(engine::Engine& engine, const Hooks& hooks,
                                            const std::string& path, std::string& error) const {
    if (const std::size_t colon = path.find(':'); colon != std::string::npos) {
        const std::string screen = path.substr(0, colon);
        if (!hooks.screenMain) {
            error = "this app has no screen registry";
            return nullptr;
        }
        engine::SceneObject* main = hooks.screenMain(screen);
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
    // The active scene is searched first, so it wins when both scenes hold the path.
    for (const engine::Scene* scene :
         {&std::as_const(engine).ActiveScene(), &std::as_const(engine).KeptScene()}) {
        if (engine::SceneObject* found = scene->Find(path)) {
            return found;
        }
    }
    error = "no object at '" + path + "'";
    return nullptr;
}

VisitorScript::State VisitorScript::Step(engine::Engine& engine, device::HeadlessDevice& device,
                                         const Hooks& hooks) {
    // Made on the first step and then kept, so every "wait-until log" asks the same capture.
    if (!console_) {
        console_ = std::make_unique<engine::ConsoleCapture>();
    }
    // Commands that finish at once run back to back within one step.
    for (int guard = 0; guard < 10000 && state_ == State::Running; ++guard) {
        // Tested before each command, so a script whose last command returned early passes on the
        // next call. After 10000 rounds in one call the state is still Running and the next call
        // carries on.
        if (current_ >= commands_.size()) {
            state_ = State::Passed;
            break;
        }
        const Command& c = commands_[current_];
        const double now = engine.Time().time;
        // The start time is taken once and survives later calls, so elapsed is zero on first entry
        // and grows from there.
        if (!started_) {
            started_ = true;
            startTime_ = now;
        }
        const double elapsed = now - startTime_;
        std::string error;

        if (c.verb == "wait") {
            double seconds = 0.0;
            Number(c.args[0], seconds);
            // The small margin absorbs rounding in summed frame times: ten frames of 0.1 add up to
            // 0.9999999999999999, which still ends a wait of 1.
            if (elapsed + 1e-9 < seconds) {
                return state_;
            }
            Next();
        } else if (c.verb == "time-frames") {
            if (!hooks.timeFrames) {
                Fail(c, "this app does not time its frames");
                break;
            }
            double seconds = 0.0;
            Number(c.args[0], seconds);
            // This branch is entered on every step until the time is up, but the hook must be
            // switched on only once.
            if (!timing_) {
                timing_ = true;
                hooks.timeFrames(true);
            }
            if (elapsed + 1e-9 < seconds) {
                return state_;
            }
            timing_ = false;
            hooks.timeFrames(false);
            Next();
        } else if (c.verb == "wait-until") {
            double timeout = kDefaultTimeout;
            if (HasTimeout(c)) {
                Number(c.args.back(), timeout);
            }
            const std::string& what = c.args[0];
            const std::string& name = c.args[1];
            bool met = false;
            if (what == "screen") {
                // A missing hook counts as not met, so the command runs into its time-out instead
                // of failing at once.
                met = hooks.currentScreen && hooks.currentScreen() == name;
            } else if (what == "scene") {
                met = engine.ActiveScene().Name() == name;
            } else if (what == "log") {
                met = console_->Contains(name);
            } else {
                // The word shown is not a path, nor is a time-out: "shown A B 5" has four words
                // and two paths, "shown A B" three words and two paths.
                const std::size_t paths = c.args.size() - (HasTimeout(c) ? 2 : 1);
                met = true;
                for (std::size_t i = 1; i <= paths && met; ++i) {
                    engine::SceneObject* object = Resolve(engine, hooks, c.args[i], error);
                    // All paths must hold within the same step, and the first that does not ends
                    // the loop. An object with neither a Graphic nor a Renderer only has to be
                    // active. A reason left by Resolve is not reported, since the object may still
                    // appear before the time-out.
                    met = object != nullptr && object->ActiveInHierarchy();
                    if (met) {
                        if (auto* graphic = object->GetComponent<Graphic>()) {
                            met = graphic->IsEnabled();
                        }
                        // A 3D object (an image target's plane) shows while its renderer draws
                        // it.
                        if (auto* renderer = object->GetComponent<engine::Renderer>()) {
                            met = met && renderer->IsEnabled();
                        }
                    }
                }
            }
            // Tested before the time-out, so a condition that comes true on the very step the time
            // runs out still passes.
            if (met) {
                Next();
            } else if (elapsed >= timeout) {
                Fail(c, "not met within " + (HasTimeout(c) ? c.args.back() : std::string("10")) +
                            " s");
            } else {
                return state_;
            }
        } else if (c.verb == "tap" || c.verb == "press" || c.verb == "drag") {
            // The first entry only presses. Returning afterwards lets the engine run a frame with
            // the pointer down before a tap releases it or a drag moves it.
            if (stepFrame_ == 0) {
                engine::SceneObject* object = Resolve(engine, hooks, c.args[0], error);
                const RectTransform* rect =
                    object != nullptr ? object->GetComponent<RectTransform>() : nullptr;
                if (object == nullptr || rect == nullptr) {
                    Fail(c, object == nullptr ? error : "the object has no layout rectangle");
                    break;
                }
                const Vec2 centre = rect->ScreenCenter();
                // The position is fixed at the press, so a tap is released there even if the
                // object has moved since.
                pressX_ = centre.x;
                pressY_ = centre.y;
                device.PointerDown(pressX_, pressY_);
                pressed_ = true;
                ++stepFrame_;
                // The command is finished, but pressed_ stays set so that release can lift the
                // pointer later.
                if (c.verb == "press") {
                    Next();
                }
                return state_;
            }
            if (c.verb == "tap") {
                device.PointerUp(pressX_, pressY_);
                pressed_ = false;
                Next();
                return state_;
            }
            double dx = 0.0;
            double dy = 0.0;
            double seconds = 0.0;
            Number(c.args[1], dx);
            Number(c.args[2], dy);
            Number(c.args[3], seconds);
            // Offsets are measured from the press point, so rounding does not build up: 0.5
            // seconds into "drag A 100 0 2", t is 0.25 and the pointer is 25 to the right. A
            // duration of zero or less gives 1, which avoids the division and goes straight to the
            // end.
            const double t = seconds <= 0.0 ? 1.0 : std::min(1.0, elapsed / seconds);
            const float x = pressX_ + static_cast<float>(dx * t);
            const float y = pressY_ + static_cast<float>(dy * t);
            device.PointerMove(x, y);
            ++stepFrame_;
            // The move above has already reached the full distance, so the pointer is lifted at
            // the end point in the same step.
            if (t >= 1.0) {
                device.PointerUp(x, y);
                pressed_ = false;
                Next();
            }
            return state_;
        } else if (c.verb == "release") {
            // Without a pointer held down this sends nothing, yet the command still takes up a
            // frame.
            if (pressed_) {
                device.PointerUp(pressX_, pressY_);
                pressed_ = false;
            }
            Next();
            return state_;
        } else if (c.verb == "type") {
            device.Type(c.args[0]);
            Next();
            // Returning here gives the engine a frame to handle the input before the next command
            // looks at the result.
            return state_;
        } else if (c.verb == "key") {
            device.PressBack();
            Next();
            return state_;
        } else if (c.verb == "screenshot") {
            if (!hooks.screenshot) {
                Fail(c, "this app takes no screenshots");
                break;
            }
            // A script names where its pictures go; the folder is made on the first one.
            if (const std::filesystem::path folder = std::filesystem::path(c.args[0]).parent_path();
                !folder.empty()) {
                // A failure to make the folder is ignored; the status from the hook alone decides
                // whether the command fails.
                std::error_code ignored;
                std::filesystem::create_directories(folder, ignored);
            }
            if (engine::Status status = hooks.screenshot(c.args[0]); !status.Ok()) {
                Fail(c, status.ErrorText());
                break;
            }
            Next();
        } else if (c.verb == "expect") {
            // Checks once without waiting, so a screen that takes time to change needs a
            // wait-until first. Without the hook, the placeholder text is compared in place of a
            // name.
            const std::string current =
                hooks.currentScreen ? hooks.currentScreen() : std::string("(no registry)");
            if (current != c.args[1]) {
                Fail(c, "the screen is '" + current + "'");
                break;
            }
            Next();
        } else if (c.verb == "expect-text") {
            // The path may name a parent of the label. The text must match exactly, line breaks
            // included.
            engine::SceneObject* object = Resolve(engine, hooks, c.args[0], error);
            const Text* label =
                object != nullptr ? object->GetComponentInChildren<Text>(true) : nullptr;
            if (label == nullptr) {
                Fail(c, object == nullptr ? error : "no text label there");
                break;
            }
            if (label->GetText() != c.args[1]) {
                Fail(c, "the label shows '" + label->GetText() + "'");
                break;
            }
            Next();
        } else if (c.verb == "permission") {
            // The visitor's answer to the camera prompt, or the switch on the settings page.
            device.AnswerCameraPermission(c.args[1] == "grant");
            Next();
        } else if (c.verb == "quit") {
            // Passes even when commands remain, and moves current_ to the end so that none of them
            // counts as pending.
            state_ = State::Passed;
            current_ = commands_.size();
        }
    }
    return state_;
}

} // namespace ui
