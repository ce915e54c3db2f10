// Every tool answers --help with its usage on standard output and status 0.
#include "tests/tools/ToolProcess.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Some cases put other flags or a subcommand before the help flag, so help must win without the
// rest being complete. The expected text may stand anywhere in the output. Each case needs at
// least two arguments, since args[1] labels the failures, and RunTool empties the shared log every
// time, so no case sees another's text.
TEST(ToolHelp, EveryToolPrintsItsUsageWithStatusZero) {
    struct Case {
        std::vector<std::string> args;
        const char* usage;
    };
    const std::vector<Case> cases = {
        {{MUSEUM_DEMO_CONTENT, "--help"}, "usage: museum-demo-content --out DIR"},
        {{MUSEUM_DEMO_CONTENT, "--force", "-h"}, "usage: museum-demo-content --out DIR"},
        {{MUSEUM_AR_TARGETS, "--help"}, "museum-ar-targets COMMAND --help"},
        {{MUSEUM_AR_TARGETS, "build", "--help"}, "LOW RATING"},
        {{MUSEUM_AR_TARGETS, "track", "--data", "x", "--help"}, "at most"},
    };
    toolstest::TempFolder folder("tool-help");
    const fs::path log = folder.Path() / "help.log";
    for (const Case& c : cases) {
        EXPECT_EQ(toolstest::RunTool(c.args, log), 0) << c.args[1];
        std::ifstream in(log);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        EXPECT_NE(text.find(c.usage), std::string::npos) << c.args[1] << ":\n" << text;
    }
}

} // namespace
