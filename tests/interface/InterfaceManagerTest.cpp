/*
 * Runs the app up to the Menu screen and checks what each screen switch leaves behind: the log of
 * view callbacks, the names a change listener hears, which canvas objects are shown, and the
 * history used for going back. The fixture opens Menu before it empties both logs and adds its
 * listener, so a test sees just the events it causes itself. Later tests cover the loading
 * overlay, lookups by name, pointer hits and the log level used for unknown names.
 */
#include "interface/InterfaceManager.h"

#include "platform/engine/ConsoleCapture.h"
#include "platform/ui/Text.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

class InterfaceManagerTest : public apptest::AppFixture {
protected:
    void SetUp() override {
        Start();
        // Must come before the clearing and the listener, or the closing of the start-up screen
        // and Menu's own opening would head every expected log.
        Screens().SetInterface("Menu");
        apptest::ViewLog().clear();
        heard_.clear();
        Screens().onChangeInterface.Add(
            [this](const std::string& name) { heard_.push_back(name); });
    }
    Log heard_;
};

TEST_F(InterfaceManagerTest, SwitchingClosesOpensRecordsAndTells) {
    // Menu is told the name of its successor before it is closed, and Velmar gets OnInit because
    // this is its first opening.
    Screens().SetInterface("Velmar");
    EXPECT_EQ(apptest::ViewLog(), (Log{"Menu:_SendClosed(Velmar)", "Menu:OnClosed", "Velmar:OnInit",
                                       "Velmar:OnOpened"}));
    EXPECT_TRUE(Shown("Canvas/Velmar"));
    EXPECT_TRUE(Shown("Canvas/Extra")) << "sub-screens come with it";
    EXPECT_FALSE(Shown("Canvas/Shared"))
        << "in list order, the later Quorind hides the part it shares";
    EXPECT_FALSE(Shown("Canvas/Menu"));
    EXPECT_FALSE(Shown("Canvas/Extra2"));
    EXPECT_EQ(History(), (Log{"Menu", "Velmar"}));
    EXPECT_EQ(heard_, Log{"Velmar"});
    EXPECT_EQ(Screens().GetPreviousInterface()->name, "Menu");
}

TEST_F(InterfaceManagerTest, TheSameScreenDoesNothingUnlessTheLetterCaseDiffers) {
    Screens().SetInterface("Menu");
    EXPECT_TRUE(apptest::ViewLog().empty());
    EXPECT_TRUE(heard_.empty());
    // The check for a repeat compares exact letters while the lookup does not, so "menu" finds
    // Menu, closes it and opens it again. OnInit is missing from the log because the view was
    // already initialised.
    Screens().SetInterface("menu");
    EXPECT_EQ(apptest::ViewLog(),
              (Log{"Menu:_SendClosed(menu)", "Menu:OnClosed", "Menu:OnOpened"}));
    EXPECT_EQ(History(), (Log{"Menu"})) << "the top entry already names it";
}

TEST_F(InterfaceManagerTest, DeactivateAllLeavesNoCurrentScreen) {
    engine::ConsoleCapture console;
    Screens().SetInterface();
    EXPECT_FALSE(Shown("Canvas/Menu"));
    EXPECT_EQ(Screens().CurrentInterface(), nullptr);
    EXPECT_EQ(heard_, Log{"Menu"}) << "listeners hear the screen that was current";
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(InterfaceManagerTest, AnUnknownNameHidesTheOthersAndKeepsTheCurrentOne) {
    // A failed switch is not rolled back: Menu is hidden yet stays current, so having a current
    // screen does not prove that one is visible.
    Screens().SetInterface("Nowhere");
    EXPECT_FALSE(Shown("Canvas/Menu"));
    ASSERT_NE(Screens().CurrentInterface(), nullptr);
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu") << "now an inactive screen";
    EXPECT_TRUE(heard_.empty());
    EXPECT_EQ(History(), (Log{"Menu"}));
}

TEST_F(InterfaceManagerTest, KeepOthersOpensOverTheCurrentScreen) {
    // The second argument leaves the shown screens open. Menu is not closed, but it still becomes
    // the previous screen.
    Screens().SetInterface("Quorind", true);
    EXPECT_TRUE(Shown("Canvas/Menu"));
    EXPECT_TRUE(Shown("Canvas/Quorind"));
    EXPECT_EQ(apptest::ViewLog(), (Log{"Quorind:OnInit", "Quorind:OnOpened"}))
        << "no _SendClosed for Menu";
    EXPECT_EQ(Screens().GetPreviousInterface()->name, "Menu");
}

TEST_F(InterfaceManagerTest, DontBackScreensNeverBecomeThePreviousOne) {
    // Current goes from Menu to Splash to Velmar. If Splash counted, it would be the previous
    // screen here; it is passed over and Menu remains.
    Screens().SetInterface("Splash");
    Screens().SetInterface("Velmar");
    EXPECT_EQ(Screens().GetPreviousInterface()->name, "Menu");
}

TEST_F(InterfaceManagerTest, LoadingOverlayShowsItsMessageAndBlocksBack) {
    Screens().SetLoading(true, "3/72");
    EXPECT_TRUE(Screens().IsLoading());
    EXPECT_TRUE(Shown("Canvas/Loading/Container/Message"));
    EXPECT_EQ(engine_->ActiveScene()
                  .Find("Canvas/Loading/Container/Message")
                  ->GetComponent<ui::Text>()
                  ->GetText(),
              "3/72");
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu") << "the overlay is no switch";
    Screens().SetInterface("Velmar");
    Back();
    EXPECT_EQ(Screens().GetActiveInterface(), "Velmar") << "back is ignored";
    // Without a message the message object is hidden, so the earlier "3/72" does not stay on view.
    Screens().SetLoading(true);
    EXPECT_FALSE(Shown("Canvas/Loading/Container/Message"));
    Screens().SetLoading(false);
    EXPECT_FALSE(Screens().IsLoading());
    // Lifting the overlay also frees the action state, and the Back call that was ignored before
    // now returns from Velmar to Menu.
    EXPECT_EQ(Screens().interfaceAction, InterfaceManager::InterfaceAction::Free);
    Back();
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
}

TEST_F(InterfaceManagerTest, LookupsFindScreensChildrenAndSubScreens) {
    engine::ConsoleCapture console;
    EXPECT_EQ(Screens().GetInterfaceGO("VELMAR"), engine_->ActiveScene().Find("Canvas/Velmar"));
    EXPECT_NE(Screens().FindButton("Start"), nullptr) << "below the current screen, Menu";
    EXPECT_NE(Screens().FindButton("Start", "Menu"), nullptr);
    // A named screen limits the search to what lies below it, so Menu's Start button is not found
    // from Velmar.
    EXPECT_EQ(Screens().FindButton("Start", "Velmar"), nullptr);
    EXPECT_EQ(Screens().GetSubInterface("velmar", "shared"),
              engine_->ActiveScene().Find("Canvas/Shared"));
    EXPECT_EQ(Screens().GetInterfaceGO("Nowhere"), nullptr);
    EXPECT_TRUE(console.Contains(
        engine::LogLevel::Error,
        "Don't exist the Interface called \"Nowhere\". Please verify the list of parameters."));
    EXPECT_EQ(Screens().GetSubInterface("Velmar", "Extra2"), nullptr);
    // One open screen in the list is enough: Velmar is closed, Menu is open.
    EXPECT_TRUE(Screens().AnyThisInterfacesOn({"Velmar", "Menu"}));
    EXPECT_FALSE(Screens().AnyThisInterfacesOn({"menu"})) << "exact names";
}

TEST_F(InterfaceManagerTest, ClickOnInterfaceSeesThePointerOverTheScreen) {
    EXPECT_FALSE(Screens().ClickOnInterface()) << "no pointer";
    device_.PointerDown(270, 480);
    // A frame has to run after a pointer change before the question is asked. The first press is
    // lifted before the second so that only the point 10, 10 counts.
    engine_->RunFrames(1);
    EXPECT_TRUE(Screens().ClickOnInterface()) << "the Start button is under it";
    device_.PointerUp(270, 480);
    device_.PointerDown(10, 10);
    engine_->RunFrames(1);
    EXPECT_FALSE(Screens().ClickOnInterface());
}

} // namespace

namespace {

TEST_F(InterfaceManagerTest, AnUnknownScreenReachesTheConsoleAtTheDebugLevel) {
    struct Case {
        const char* name;
        std::function<void(InterfaceManager&)> call;
        std::string line;
    };
    const Case cases[] = {
        {"opening", [](InterfaceManager& s) { s.SetInterface("Nowhere"); },
         "Don't exist the Interface called \"Nowhere\". Please verify the list of parameters."},
        {"closing", [](InterfaceManager& s) { s.DeactivateInterface("Elsewhere"); },
         "The Interface called \"Elsewhere\" doesn't exist. Please verify the list of "
         "parameters."},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a line of one call from satisfying the check of the
        // other. The opening text is the same one GetInterfaceGO logs as an error, so the level is
        // what tells the two paths apart.
        engine::ConsoleCapture console;
        c.call(Screens());
        EXPECT_TRUE(console.Contains(engine::LogLevel::Debug, c.line)) << c.name;
        EXPECT_FALSE(console.Contains(engine::LogLevel::Error, c.line))
            << c.name << ": an unknown name is no error of the app's own";
    }
}

} // namespace
