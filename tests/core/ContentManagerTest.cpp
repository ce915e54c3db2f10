/*
 * Checks the folder path forms, the count of memory clean-ups, the loading of another scene and
 * the return from the background. The tests act through the test device and the screen manager,
 * then run frames so that device events and scene loads take effect. The loading overlay blocks
 * the back key through interfaceAction, while a load without overlay leaves that value as it was.
 */
#include "core/ContentManager.h"

#include "core/AndroidUtils.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>

namespace {

class ContentManagerTest : public apptest::AppFixture {};

TEST_F(ContentManagerTest, FolderPathsFollowTheirForms) {
    // The documents path ends in one slash whether or not the input had it; the temp path ends in
    // none, even after two.
    ContentManager::Configure("/data/museum/", "/cache/museum//");
    EXPECT_EQ(ContentManager::DocumentsPath(), "/data/museum/");
    EXPECT_EQ(ContentManager::TempPath(), "/cache/museum");
    ContentManager::Configure("/data/museum", "/cache/museum");
    EXPECT_EQ(ContentManager::DocumentsPath(), "/data/museum/");
    EXPECT_EQ(ContentManager::TempPath(), "/cache/museum");
}

TEST_F(ContentManagerTest, LowMemoryAndScreenSwitchesCleanUp) {
    Start();
    // The counter is static and may already have counted earlier tests, so only differences from
    // this value are checked.
    const int before = ContentManager::CleanMemoryCount();
    device_.LowMemory();
    engine_->RunFrames(1);
    EXPECT_EQ(ContentManager::CleanMemoryCount(), before + 1);
    Screens().SetInterface("Menu");
    EXPECT_EQ(ContentManager::CleanMemoryCount(), before + 2);
    Screens().SetInterface("Menu");
    EXPECT_EQ(ContentManager::CleanMemoryCount(), before + 2) << "no switch, no clean-up";
}

TEST_F(ContentManagerTest, LoadAppShowsTheOverlayRecordsTheSceneAndWaits) {
    Start();
    Screens().SetInterface("Menu");
    bool done = false;
    ContentManager::LoadApp("AR", true, [&] { done = true; });
    EXPECT_TRUE(Screens().IsLoading());
    EXPECT_EQ(Screens().interfaceAction, InterfaceManager::InterfaceAction::DontBack);
    // The scene being left is recorded after the screen, with a prefix that tells it from a screen
    // name.
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu", "scene:First"}));
    EXPECT_FALSE(Shown("Canvas/Loading/Container/Message")) << "no message";
    Back();
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu", "scene:First"}))
        << "back is ignored under the overlay";

    engine_->RunFrames(60, 1.0 / 60.0);
    EXPECT_EQ(engine_->ActiveScene().Name(), "First") << "not before one second and two frames";
    // At most ten more frames are allowed, so a load that never finishes fails the check below
    // instead of looping forever.
    for (int i = 0; i < 10 && !done; ++i) {
        engine_->RunFrames(1);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(engine_->ActiveScene().Name(), "AR");
    EXPECT_EQ(Screens().GetActiveInterface(), "ARScreen");
}

TEST_F(ContentManagerTest, LoadAppWithoutOverlayLeavesBackAlone) {
    Start();
    // A value other than the overlay's DontBack is set first, so that any overwriting would show.
    Screens().interfaceAction = InterfaceManager::InterfaceAction::DontBackAndroidButton;
    ContentManager::LoadApp("AR", false);
    EXPECT_FALSE(Screens().IsLoading());
    EXPECT_EQ(Screens().interfaceAction, InterfaceManager::InterfaceAction::DontBackAndroidButton);
}

TEST_F(ContentManagerTest, MovingToTheBackgroundKeepsScreenAndHistory) {
    Start();
    Screens().SetInterface("Menu");
    AndroidUtils::MoveTaskBack();
    engine_->RunFrames(1);
    EXPECT_TRUE(device_.InBackground());
    device_.Resume();
    engine_->RunFrames(1);
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu"}));
}

} // namespace
