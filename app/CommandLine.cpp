/*
 * Turns the argument list into a CommandLine or into an error text that names the flag. Parse
 * walks the list once, and flags that need a value take the next argument and move the walk past
 * it. It stops at the first mistake; the rule that ties two flags together is checked after the
 * walk, so their order is free.
 */
#include "app/CommandLine.h"

#include <cctype>

namespace app {
namespace {

using ParseResult = base::Result<CommandLine>;

// Digits only, so signs, spaces and "1.5" are refused. The limit of 9 characters keeps stoi in
// range: 999999999 fits a 32-bit int, while ten digits might not. "007" gives 7; "0" is stored in
// `out` but answers false.
bool ParsePositive(const std::string& text, int& out) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    out = std::stoi(text);
    return out > 0;
}

// The key-like start of a malformed --set argument, and "…" for the rest: what follows a
// key may be a secret's value (`cipher_password VALUE`), so it is never repeated.
std::string KeyPart(const std::string& text) {
    // For "cipher_password VALUE" the scan stops at the space, index 15, and the result is
    // "cipher_password …". "=x" stops at 0 and gives only "…". The casts are needed because
    // isalnum is undefined for negative char values.
    std::size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 ||
                                 text[end] == '_' || text[end] == '-' || text[end] == '.')) {
        ++end;
    }
    return end == text.size() ? text : text.substr(0, end) + (end > 0 ? " …" : "…");
}

} // namespace

ParseResult CommandLine::Parse(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves the loop's own index, so the value is not read as a flag on the next turn. It
        // takes the next argument whatever it looks like, even one starting with dashes, and
        // answers false only at the end of the list.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a later bad flag is still an error.
            line.help = true;
        } else if (arg == "--headless") {
            line.headless = true;
        } else if (arg == "--real-time") {
            line.realTime = true;
        } else if (arg == "--frames") {
            if (!value(text)) {
                return ParseResult::Fail("--frames: needs a number of frames");
            }
            if (!ParsePositive(text, line.frames)) {
                return ParseResult::Fail("--frames: expected a positive whole number, got '" +
                                         text + "'");
            }
        } else if (arg == "--data-dir" || arg == "--cache-dir" || arg == "--settings" ||
                   arg == "--script") {
            // An empty path is refused because an empty field means that the flag was not given.
            // When a flag is repeated, the last path wins.
            if (!value(text) || text.empty()) {
                return ParseResult::Fail(arg + ": needs a path");
            }
            std::string& target = arg == "--data-dir"    ? line.dataDir
                                  : arg == "--cache-dir" ? line.cacheDir
                                  : arg == "--settings"  ? line.settingsFile
                                                         : line.scriptFile;
            target = text;
        } else if (arg == "--set") {
            if (!value(text)) {
                return ParseResult::Fail("--set: needs KEY=VALUE");
            }
            // Only the first '=' splits, so a value may contain more: "url=a?b=c" gives "url" and
            // "a?b=c". "key=" is accepted with an empty value, but an empty key is not. Repeated
            // keys are all kept, in the order given.
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0) {
                return ParseResult::Fail("--set: expected KEY=VALUE, got '" + KeyPart(text) + "'");
            }
            line.sets.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else {
            return ParseResult::Fail(arg + ": unknown flag (see --help)");
        }
    }
    // App hands a script to the headless run only; in a window it would be silently ignored.
    if (!line.scriptFile.empty() && !line.headless) {
        return ParseResult::Fail("--script: visitor scripts run with --headless");
    }
    return line;
}

std::string CommandLine::Usage() {
    return "usage: museum-ar [flags]\n"
           "  --help              show this text and the settings\n"
           "  --headless          run without a window (no display needed)\n"
           "  --real-time         headless on the wall clock at 60 frames a second (network use)\n"
           "  --frames N          stop after N frames\n"
           "  --data-dir DIR      the persistent data folder\n"
           "  --cache-dir DIR     the temporary cache folder\n"
           "  --settings FILE     a JSON object of settings over the embedded defaults\n"
           "  --set KEY=VALUE     one setting over everything else\n"
           "  --script FILE       run a visitor script (with --headless); exit 1 when it fails\n";
}

} // namespace app
