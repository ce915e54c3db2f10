/*
 * Checks the on-screen debug panel and the text form of vectors. Panel lines are added only while
 * debug mode is on, whereas interface errors reach the log in either mode. The format tests need
 * no app, so they run without the fixture.
 */
#include "core/DebugManager.h"

#include "platform/engine/ConsoleCapture.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>
#include <locale>

namespace {

class DebugManagerTest : public apptest::AppFixture {
protected:
    DebugManager& Debug() { return *AppManager::GetInstance()->GetDebugManager(); }
    std::string Label() { return Debug().DebugText()->GetText(); }
};

TEST_F(DebugManagerTest, PanelLinesFollowDebugMode) {
    Start();
    engine::ConsoleCapture console;
    Debug().Clean();
    Debug().LogInterface("a");
    Debug().LogErrorInterface("quiet failure");
    EXPECT_EQ(Label(), "") << "debug mode is off until Active(true)";
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "quiet failure"))
        << "errors reach the log anyway";

    Debug().Active(true);
    Debug().LogInterface("a");
    Debug().LogWarningInterface("b");
    Debug().LogErrorInterface(42);
    // Each call adds one line with its own line break. Plain lines carry no tag, warnings are
    // yellow and errors red, and the number 42 is turned into text.
    EXPECT_EQ(Label(), "a\n<color=#ffff00ff>b</color>\n<color=#ff0000ff>42</color>\n");
    Debug().Active(false);
    Debug().Clean();
    EXPECT_EQ(Label(), "") << "Clean works with debug mode off";
    DebugManager::Log("silent");
    DebugManager::LogError(3.5);
    EXPECT_FALSE(console.Contains("silent"));
}

struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(DebugManagerFormat, LogVectorFollowsTheLocale) {
    EXPECT_EQ(DebugManager::LogVector(engine::Vector3{1.0f, 2.5f, -3.0f}), "(1, 2.5, -3)");
    EXPECT_EQ(DebugManager::LogVector(engine::Quaternion{0.0f, 0.25f, 0.0f, 1.0f}),
              "(0, 0.25, 0, 1)");
    // Seven significant digits are kept: 1/3 gives 0.3333333, and 1e7, which needs eight, switches
    // to exponent form.
    EXPECT_EQ(DebugManager::LogVector(engine::Vector3{1.0f / 3.0f, 1e7f, 0.1f}),
              "(0.3333333, 1e+07, 0.1)");
    // The new locale takes ownership of the facet. Only the decimal point changes, so 2.5 becomes
    // 2,5 while the separator stays a comma and a space. The previous global locale must return
    // before other tests format numbers.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(DebugManager::LogVector(engine::Vector3{1.0f, 2.5f, -3.0f}), "(1, 2,5, -3)");
    std::locale::global(previous);
}

} // namespace
