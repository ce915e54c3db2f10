/*
 * Turns a script's text into a list of typed commands, or into an error for the first bad line.
 * For each line, Tokens splits it into words, ParseLine looks up the verb and checks the argument
 * count, and ParseCommand hands the arguments to the code for that verb. That code indexes its
 * arguments unchecked, so the count check has to come first.
 */
#include "platform/scripting/detail/ScriptParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace scripting::detail {
namespace {

using Args = std::vector<std::string>;

constexpr double kDefaultTimeout = 10.0;

// Splits a line at white space, with a leading double quote making one word up to the closing
// quote. So type "a b" gives the two words type and a b, and "" gives an empty word that still
// counts as an argument. Blank lines give an empty list.
base::Result<Args> Tokens(const std::string& line) {
    Args out;
    std::size_t i = 0;
    while (i < line.size()) {
        // The cast matters for non-ASCII text: passing a negative char to isspace is undefined.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string token;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash that ends the line has nothing to escape and is kept as it is; the
                // quote then counts as unclosed.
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
                return base::Result<Args>::Fail("a quote is not closed");
            }
        } else {
            // A quote in the middle of an unquoted word is an ordinary character, so a"b stays one
            // word.
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) == 0) {
                token += line[i++];
            }
        }
        out.push_back(token);
    }
    return out;
}

// Accepts text only when strtod consumes all of it, so 5s is refused, as are infinities, NaN and
// values beyond a million either way. The empty check is needed because strtod would stop at the
// end of an empty text too and leave 0. The result is written even when the answer is false.
bool Number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out) &&
           out >= -1e6 && out <= 1e6;
}

// Each parser checks its arguments (their count is already in range) and fills the command;
// it answers what is wrong, or nothing.
std::string ParseWait(const Args& args, Action& out) {
    Wait wait;
    // Zero is allowed here and finishes on the command's first step, whereas time-frames insists
    // on more than zero.
    if (!Number(args[0], wait.seconds) || wait.seconds < 0) {
        return "expected a number of seconds";
    }
    out = wait;
    return {};
}

// "wait-until shown A B 5": every PATH at once, and the last word a time-out when it is a
// number (an object path never is); the other kinds take one name and maybe a time-out.
std::string ParseWaitUntil(const Args& args, Action& out) {
    using What = WaitUntil::What;
    WaitUntil wait;
    const std::string& what = args[0];
    if (what == "screen") {
        wait.what = What::Screen;
    } else if (what == "scene") {
        wait.what = What::Scene;
    } else if (what == "shown") {
        wait.what = What::Shown;
    } else if (what == "log") {
        wait.what = What::Log;
    } else {
        return "expected screen, scene, shown or log after wait-until";
    }
    const bool shown = wait.what == What::Shown;
    if (!shown && args.size() > 3) {
        return "wrong number of arguments";
    }
    // For shown, the last word is tried as a number only if a path remains before it. With shown A
    // B 5 there are four arguments and 5 becomes the time-out; with shown 5 there are two, so 5 is
    // taken as the path. A last word that is no number, such as 5s, is a path as well.
    double last = 0.0;
    const bool hasTimeout =
        shown ? args.size() >= 3 && Number(args.back(), last) : args.size() == 3;
    wait.timeout = kDefaultTimeout;
    wait.timeoutText = "10";
    if (hasTimeout) {
        // The other kinds reach this with an unchecked third word, so log a b is refused here; a
        // log text with spaces has to be quoted.
        if (!Number(args.back(), wait.timeout) || wait.timeout <= 0) {
            return "the time-out must be a positive number of seconds";
        }
        // Kept as typed so that the failure line repeats 2.5 rather than a reformatted double.
        wait.timeoutText = args.back();
    }
    // Skips the kind at the front and the time-out, if given, at the back. At least one name is
    // left, which the step relies on when it reads the first.
    wait.names.assign(args.begin() + 1, args.end() - (hasTimeout ? 1 : 0));
    out = wait;
    return {};
}

std::string ParsePointer(const Args& args, Action& out, const std::string& verb) {
    if (verb == "tap") {
        out = Tap{args[0]};
    } else if (verb == "press") {
        out = Press{args[0]};
    } else {
        // DX and DY may be negative. With zero seconds the step makes the whole move on the call
        // after the pointer goes down.
        Drag drag{args[0]};
        if (!Number(args[1], drag.dx) || !Number(args[2], drag.dy) ||
            !Number(args[3], drag.seconds)) {
            return "expected drag PATH DX DY SECONDS";
        }
        out = drag;
    }
    return {};
}

std::string ParseKey(const Args& args, Action& out) {
    if (args[0] != "back") {
        return "the only key is back";
    }
    out = KeyBack{};
    return {};
}

std::string ParsePermission(const Args& args, Action& out) {
    if (args[0] != "camera" || (args[1] != "grant" && args[1] != "deny")) {
        return "expected permission camera grant|deny";
    }
    out = Permission{args[1] == "grant"};
    return {};
}

std::string ParseTimeFrames(const Args& args, Action& out) {
    double seconds = 0.0;
    if (!Number(args[0], seconds) || seconds <= 0) {
        return "expected a positive number of seconds";
    }
    out = TimeFrames{seconds};
    return {};
}

std::string ParseExpect(const Args& args, Action& out) {
    if (args[0] != "screen") {
        return "expected expect screen NAME";
    }
    out = ExpectScreen{args[1]};
    return {};
}

std::string ParseCommand(const std::string& verb, const Args& args, Action& out) {
    if (verb == "wait") {
        return ParseWait(args, out);
    }
    if (verb == "wait-until") {
        return ParseWaitUntil(args, out);
    }
    if (verb == "tap" || verb == "press" || verb == "drag") {
        return ParsePointer(args, out, verb);
    }
    if (verb == "key") {
        return ParseKey(args, out);
    }
    if (verb == "permission") {
        return ParsePermission(args, out);
    }
    if (verb == "expect") {
        return ParseExpect(args, out);
    }
    if (verb == "time-frames") {
        return ParseTimeFrames(args, out);
    }
    if (verb == "release") {
        out = Release{};
    } else if (verb == "type") {
        out = Type{args[0]};
    } else if (verb == "screenshot") {
        out = Screenshot{args[0]};
    } else if (verb == "expect-text") {
        out = ExpectText{args[0], args[1]};
    } else {
        // Quit has no test of its own: ParseLine has already refused verbs that are not in
        // kShapes, so it is the one left. A verb added to that table needs a branch above, or it
        // would end the script as a quit.
        out = Quit{};
    }
    return {};
}

struct Shape {
    const char* verb;
    int minArgs;
    int maxArgs;
};

// The limits leave out the verb itself. For wait-until they count the kind, so nine allows eight
// paths, or seven and a time-out; ParseWaitUntil narrows this for the other kinds.
constexpr Shape kShapes[] = {
    {"wait", 1, 1},       {"wait-until", 2, 9},  {"tap", 1, 1},         {"press", 1, 1},
    {"release", 0, 0},    {"drag", 4, 4},        {"type", 1, 1},        {"key", 1, 1},
    {"screenshot", 1, 1}, {"expect", 2, 2},      {"expect-text", 2, 2}, {"quit", 0, 0},
    {"permission", 2, 2}, {"time-frames", 1, 1},
};

// The command of one line's words, or what is wrong with it.
base::Result<Action> ParseLine(const Args& tokens) {
    const std::string& verb = tokens.front();
    const Args args(tokens.begin() + 1, tokens.end());
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes) {
        if (verb == s.verb) {
            shape = &s;
        }
    }
    if (shape == nullptr) {
        return base::Result<Action>::Fail("unknown command '" + verb + "'");
    }
    const int count = static_cast<int>(args.size());
    if (count < shape->minArgs || count > shape->maxArgs) {
        return base::Result<Action>::Fail(verb + ": wrong number of arguments");
    }
    Action action;
    if (const std::string problem = ParseCommand(verb, args, action); !problem.empty()) {
        return base::Result<Action>::Fail(verb + ": " + problem);
    }
    return action;
}

} // namespace

base::Result<std::vector<ScriptCommand>> ParseScript(const std::string& text,
                                                     const std::string& source) {
    using Parsed = base::Result<std::vector<ScriptCommand>>;
    std::vector<ScriptCommand> commands;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in a message matches the one an editor
        // shows.
        ++number;
        // Drops the carriage return of a Windows line ending, which would otherwise end up in the
        // command text that failure messages quote.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string where = source + ":" + std::to_string(number) + ": ";
        const base::Result<Args> tokens = Tokens(line);
        if (!tokens.Ok()) {
            return Parsed::Fail(where + tokens.ErrorText());
        }
        // A # marks a comment only at the start of the first word; after a command it is one more
        // argument, so tap A # note fails the count check.
        if (tokens->empty() || tokens->front().starts_with('#')) {
            continue;
        }
        base::Result<Action> action = ParseLine(*tokens);
        if (!action.Ok()) {
            return Parsed::Fail(where + action.ErrorText());
        }
        commands.push_back(ScriptCommand{number, line, std::move(action).Value()});
    }
    return commands;
}

} // namespace scripting::detail
