/*
 * Drives the screen history through back steps, scene changes and sub-histories, and compares the
 * current screen, the recorded names and the state of the device. Opening a screen normally adds
 * its name to the history, and a back step removes the current one and shows the one below.
 * Overlays, pending actions and screens opened unrecorded change that outcome. When nothing is
 * left to go back to in the first scene, the app goes to the background.
 */
#include "interface/InterfaceManager.h"
#include "tests/support/AppFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

class HistoryTest : public apptest::AppFixture {};

// One row of the back-step outcome table: the set-up, then one back step, then what holds.
struct BackCase {
    // The action counter is handed to the set-up by reference, so callbacks registered there can
    // count their runs during the back step.
    const char* name;
    std::function<void(InterfaceManager&, int& actions)> setUp;
    std::string screenAfter;
    Log historyAfter;
    bool background;
    int actionsAfter;
};

TEST_F(HistoryTest, BackStepOutcomes) {
    const BackCase cases[] = {
        {"loading overlay: nothing",
         [](InterfaceManager& m, int&) {
             m.SetInterface("Velmar");
             m.SetLoading(true);
         },
         "Velmar",
         {"Menu", "Velmar"},
         false,
         0},
        {"empty history with a scene action: it runs once",
         [](InterfaceManager& m, int& actions) {
             // Clears the recorded names only; Menu stays the current screen.
             m.ResetHistoric();
             m.onPreviousClickInScene.Add([&actions] { ++actions; });
         },
         "Menu",
         {},
         false,
         1},
        {"empty history in the first scene: background",
         [](InterfaceManager& m, int&) { m.ResetHistoric(); },
         "Menu",
         {},
         true,
         0},
        {"current screen in the don't-back list: nothing",
         [](InterfaceManager& m, int&) {
             m.SetInterface("Velmar");
             // Opened unrecorded, so the history still offers Velmar to return to and only the
             // don't-back list can stop the step.
             m.SetInterface("Splash", false, false);
         },
         "Splash",
         {"Menu", "Velmar"},
         false,
         0},
        {"only entry is the current screen: background, a pending action still runs",
         [](InterfaceManager& m, int& actions) {
             m.onPreviousCurrentInterface.Add([&actions] { ++actions; });
         },
         "Menu",
         {"Menu"},
         true,
         1},
        {"current screen on top: it goes, the one below shows",
         [](InterfaceManager& m, int&) { m.SetInterface("Velmar"); },
         "Menu",
         {"Menu"},
         false,
         0},
        {"screen opened unrecorded over Menu: Menu comes back, history unchanged",
         [](InterfaceManager& m, int&) { m.SetInterface("Quorind", false, false); },
         "Menu",
         {"Menu"},
         false,
         0},
        {"a back action on the current screen: it runs, the screen stays",
         [](InterfaceManager& m, int& actions) {
             // Velmar has to be opened first, so that the action is added while it is the current
             // screen.
             m.SetInterface("Velmar");
             m.AddPreviousAction([&actions] { ++actions; });
         },
         "Velmar",
         {"Menu", "Velmar"},
         false,
         1},
    };
    // Every row gets a fresh engine and process state, so history and callbacks from one row
    // cannot reach the next.
    for (const BackCase& c : cases) {
        AppManager::ResetProcessState();
        engine_.reset();
        // An earlier row may have sent the device to the background, which would spoil the
        // background check of this one.
        device_.Resume();
        engine_ = std::make_unique<engine::Engine>(
            engine::EngineConfig{MUSEUM_TEST_DATA_DIR "/app-scenes", nullptr, &device_});
        app::RegisterAppTypes(*engine_);
        engine_->Types().Register<apptest::RecordingView>();
        Start();
        // Gives all rows the same start, with Menu current and the only name in the history.
        Screens().SetInterface("Menu");
        int actions = 0;
        c.setUp(Screens(), actions);
        Back();
        EXPECT_EQ(Screens().GetActiveInterface(), c.screenAfter) << c.name;
        EXPECT_EQ(History(), c.historyAfter) << c.name;
        EXPECT_EQ(device_.InBackground(), c.background) << c.name;
        EXPECT_EQ(actions, c.actionsAfter) << c.name;
    }
}

TEST_F(HistoryTest, TheTypicalRunAcrossScenes) {
    Start();
    Screens().SetInterface("Menu");
    Screens().SetInterface("Velmar");
    EXPECT_EQ(History(), (Log{"Menu", "Velmar"}));
    Back();
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
    EXPECT_EQ(History(), (Log{"Menu"}));

    ContentManager::LoadApp("AR");
    // The scene change takes a number of frames. The loop stops after 120 of them, and the ASSERT
    // below then reports a scene that never came.
    for (int i = 0; i < 120 && engine_->ActiveScene().Name() != "AR"; ++i) {
        engine_->RunFrames(1);
    }
    ASSERT_EQ(engine_->ActiveScene().Name(), "AR");
    EXPECT_EQ(Screens().GetActiveInterface(), "ARScreen");
    // The scene that was left is recorded as an entry of its own between the screens, which lets a
    // later back step load it again.
    EXPECT_EQ(History(), (Log{"Menu", "scene:First", "ARScreen"}));

    engine_->RunFrames(90); // the AR scene's own root is gone by now
    Back();                 // leaves the AR screen and loads the first scene
    engine_->RunFrames(1);
    ASSERT_EQ(engine_->ActiveScene().Name(), "First");
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu")
        << "the screen that was current there reopens";
    EXPECT_TRUE(Shown("Canvas/Menu"));
    EXPECT_FALSE(Shown("Canvas/Splash"));
    EXPECT_EQ(History(), (Log{"Menu"}));

    engine_->RunFrames(90);
    Back();
    EXPECT_TRUE(device_.InBackground());
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
}

TEST_F(HistoryTest, TheBackKeyCanBeTurnedOffForTheKeyAlone) {
    Start();
    Screens().SetInterface("Menu");
    Screens().SetInterface("Velmar");
    // Affects the device's key only, so the direct call further down still goes back.
    Screens().interfaceAction = InterfaceManager::InterfaceAction::DontBackAndroidButton;
    Back();
    EXPECT_EQ(Screens().GetActiveInterface(), "Velmar");
    Screens().SetPreviousInterface(); // what a back button does
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
}

TEST_F(HistoryTest, ASubHistoryUnwindsInOneStep) {
    Start();
    Screens().SetInterface("Menu");
    // Marks the current entry as well, so Menu already belongs to the sub-history.
    Screens().StartSubHistoric();
    Screens().SetInterface("Velmar");
    Screens().SetInterface("Quorind");
    Screens().SetInterface("Velmar");
    // Reopening Velmar adds a second entry and does not fall back to the first.
    EXPECT_EQ(History(), (Log{"Menu", "Velmar", "Quorind", "Velmar"}));
    int ended = 0;
    Screens().AddSubHistoricCallback([&] { ++ended; });
    EXPECT_FALSE(Screens().ResetSubHistoric())
        << "Menu's entry was marked too: nothing of the main history is left";
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(ended, 1);

    Screens().SetInterface("Menu");
    Screens().SetInterface("Quorind");
    // Quorind is the marked entry this time. The reset removes it together with Velmar, leaves
    // Menu to show and therefore answers true.
    Screens().StartSubHistoric();
    Screens().SetInterface("Velmar");
    EXPECT_TRUE(Screens().ResetSubHistoric());
    EXPECT_EQ(History(), (Log{"Menu"}));
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");

    Screens().StartSubHistoric();
    Screens().SetInterface("Velmar");
    // Cancelling drops the marked entries too. Menu was current at the start of the sub-history,
    // so nothing remains.
    Screens().CancelSubHistoric();
    EXPECT_EQ(History(), (Log{}));
    EXPECT_FALSE(Screens().SubHistoricActive());
}

} // namespace
