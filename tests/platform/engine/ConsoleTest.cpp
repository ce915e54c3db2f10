/*
 * Writes one line at each of four log levels and checks both outlets: a ConsoleCapture must see
 * them all, while standard error stays empty for Debug and carries a prefix for Warning and Error.
 */
#include "platform/engine/Console.h"

#include "platform/engine/ConsoleCapture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ConsoleTest, EveryLevelReachesTheSinksAndOnlyDebugStaysOffThePrintedLog) {
    struct Case {
        engine::LogLevel level;
        const char* printed; // the line on standard error; empty: none
    };
    const Case cases[] = {
        {engine::LogLevel::Debug, ""},
        {engine::LogLevel::Info, "a line\n"},
        {engine::LogLevel::Warning, "warning: a line\n"},
        {engine::LogLevel::Error, "error: a line\n"},
    };
    // The test run prints nothing unless asked to (MUSEUM_TEST_VERBOSE); this test prints.
    engine::Console::SetEcho(true);
    for (const Case& c : cases) {
        engine::ConsoleCapture console;
        testing::internal::CaptureStderr();
        engine::Console::Write(c.level, "a line");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(console.Contains(c.level, "a line")) << static_cast<int>(c.level);
        EXPECT_EQ(printed, c.printed) << static_cast<int>(c.level);
    }
    // Echo is a static setting shared by the whole test process, so it goes back to what the
    // environment asks for.
    engine::Console::SetEcho(std::getenv("MUSEUM_TEST_VERBOSE") != nullptr);
}

} // namespace
