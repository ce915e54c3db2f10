/*
 * Checks how app::CommandLine::Parse turns an argument list into fields or into one error text.
 * One test reads the fields back from a good list; the other runs a table of bad lists and
 * compares each whole message, so a change of wording fails here.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ReadsEveryFlag) {
    auto parsed = app::CommandLine::Parse({"--headless", "--frames", "90", "--data-dir", "/d",
                                           "--cache-dir", "/c", "--settings", "s.json", "--set",
                                           "window=540x960", "--set", "ca_file="});
    ASSERT_TRUE(parsed.Ok()) << parsed.ErrorText();
    const app::CommandLine& line = parsed.Value();
    EXPECT_TRUE(line.headless);
    // --help is not in the list, so its field must keep the value it has when the flag is absent.
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.frames, 90);
    EXPECT_EQ(line.dataDir, "/d");
    EXPECT_EQ(line.cacheDir, "/c");
    EXPECT_EQ(line.settingsFile, "s.json");
    // A repeated --set adds a pair and replaces none, and the pairs keep the order of the
    // arguments.
    ASSERT_EQ(line.sets.size(), 2u);
    EXPECT_EQ(line.sets[0], (std::pair<std::string, std::string>{"window", "540x960"}));
    EXPECT_EQ(line.sets[1].second, "") << "an empty value is a value";
}

struct BadCase {
    Args args;
    const char* error;
};

TEST(CommandLine, ErrorsNameTheFlag) {
    // A value is taken whole or refused: '12abc' is not read as 12, and '-5' after --frames counts
    // as its value, not as another flag. For --set without a usable key, '=1' gives just '…'.
    const std::vector<BadCase> cases = {
        {{"--frames"}, "--frames: needs a number of frames"},
        {{"--frames", "0"}, "--frames: expected a positive whole number, got '0'"},
        {{"--frames", "-5"}, "--frames: expected a positive whole number, got '-5'"},
        {{"--frames", "12abc"}, "--frames: expected a positive whole number, got '12abc'"},
        {{"--data-dir"}, "--data-dir: needs a path"},
        {{"--set", "window"}, "--set: expected KEY=VALUE, got 'window'"},
        {{"--set", "=1"}, "--set: expected KEY=VALUE, got '…'"},
        // What follows the key may be a secret: it is never repeated.
        {{"--set", "cipher_password hunter2"},
         "--set: expected KEY=VALUE, got 'cipher_password …'"},
        {{"--set", "cipher_salt\tc0ffee"}, "--set: expected KEY=VALUE, got 'cipher_salt …'"},
        {{"--fullscreen"}, "--fullscreen: unknown flag (see --help)"},
    };
    for (const BadCase& tc : cases) {
        auto parsed = app::CommandLine::Parse(tc.args);
        ASSERT_FALSE(parsed.Ok()) << tc.error;
        EXPECT_EQ(parsed.ErrorText(), tc.error);
    }
}

} // namespace
