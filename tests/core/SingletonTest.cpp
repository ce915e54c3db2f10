/*
 * Checks the singleton holder through BackKeyHandler, and the scene stack that leads back to
 * earlier scenes. Instance() makes the object on first use and returns it afterwards, but once it
 * is destroyed the answer is null with a warning, not a new object.
 */
#include "core/BackKeyHandler.h"
#include "core/SceneStackManager.h"
#include "platform/engine/ConsoleCapture.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>

namespace {

class SingletonTest : public apptest::AppFixture {};

TEST_F(SingletonTest, MadeOnceOnAnObjectOfItsOwnThatSurvives) {
    Start();
    engine::ConsoleCapture console;
    BackKeyHandler* handler = Singleton<BackKeyHandler>::Instance();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Object().Name(), "(singleton) BackKeyHandler");
    EXPECT_TRUE(engine_->IsKept(handler->Object()));
    EXPECT_TRUE(
        console.Contains("[Singleton] An instance of BackKeyHandler is needed in the scene, so '"));
    // The creation message is cleared so that the next check sees only what the second call logs.
    console.Clear();
    EXPECT_EQ(Singleton<BackKeyHandler>::Instance(), handler);
    EXPECT_TRUE(console.Lines().empty()) << "the second call logs nothing";

    // The stack is empty: the back key only logs.
    device_.PressBack();
    engine_->RunFrames(1);
    EXPECT_TRUE(console.Contains("Last scene"));

    engine_->Destroy(handler->Object());
    engine_->RunFrames(1);
    EXPECT_EQ(Singleton<BackKeyHandler>::Instance(), nullptr);
    EXPECT_TRUE(console.Contains(
        engine::LogLevel::Warning,
        "[Singleton] Instance 'BackKeyHandler' already destroyed on application quit."));
}

TEST_F(SingletonTest, SceneStackLoadsThePreviousScene) {
    Start();
    SceneStackManager& stack = SceneStackManager::Instance();
    // The stack may still hold scenes from earlier use; emptying it leaves First as the only entry
    // after the next load.
    while (!stack.sceneStack.empty()) {
        stack.sceneStack.pop();
    }
    // The first name is the scene to return to, the second the one to load now.
    stack.LoadScene("First", "Bare");
    engine_->RunFrames(1);
    EXPECT_EQ(engine_->ActiveScene().Name(), "Bare");
    stack.LoadPrevious();
    engine_->RunFrames(1);
    EXPECT_EQ(engine_->ActiveScene().Name(), "First");
    engine::ConsoleCapture console;
    // The only entry was used up by the previous call, so this one logs and leaves the scene
    // alone.
    stack.LoadPrevious();
    engine_->RunFrames(1);
    EXPECT_TRUE(console.Contains("Last scene"));
    EXPECT_EQ(engine_->ActiveScene().Name(), "First");
}

} // namespace
