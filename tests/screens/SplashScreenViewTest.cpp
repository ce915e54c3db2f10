/*
 * Checks when the splash hands over to the menu: after three seconds of frames, or at once when
 * the app was initialised earlier. OpenSplash starts the app, adds the splash to the canvas by
 * hand and registers it before opening it.
 */
#include "screens/SplashScreenView.h"

#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>

namespace {

// The splash as a screen of the test scene, opened as a start screen is.
class SplashScreenViewTest : public apptest::AppFixture {
protected:
    void OpenSplash() {
        Start();
        engine::SceneObject& splash = engine_->ActiveScene().Find("Canvas")->AddChild("Intro");
        splash.AddComponent<SplashScreenView>();
        Screens().interfaceObjects.push_back(
            {"Intro", base::Ref<engine::SceneObject>(splash), {}, false});
        Screens().SetInterface("Intro", false, false);
    }
};

TEST_F(SplashScreenViewTest, OpensTheMenuAfterThreeSecondsRecorded) {
    OpenSplash();
    // 179 frames of 1/60 s come to about 2.98 s; the single frame further down completes 3 s.
    engine_->RunFrames(179, 1.0 / 60.0);
    EXPECT_EQ(Screens().GetActiveInterface(), "Intro") << "not before three seconds";
    engine_->RunFrames(1, 1.0 / 60.0);
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu"})) << "the menu alone is in the history";
}

TEST_F(SplashScreenViewTest, GoesStraightToTheMenuOnceTheMenuHasInitialised) {
    // Set before OpenSplash because no frame runs after the opening.
    AppManager::appWasInit = true;
    OpenSplash();
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu") << "from inside the splash's own opening";
}

} // namespace
