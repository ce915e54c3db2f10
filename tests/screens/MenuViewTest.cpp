/*
 * Drives the menu in process on a headless device and checks what a visitor meets there. A test
 * goes through the splash to the menu, invokes the buttons' click handlers directly, runs frames
 * by hand and reads the active screen, history, labels and device. Start is the long path: camera
 * permission first, then the batch of 72 videos behind the Loading overlay, then the scene AR. The
 * video address refuses connections, so the cache folder decides how the batch ends. Device and
 * cache outlive a relaunch, so looping tests allow for what the last launch left.
 */
#include "screens/MenuView.h"

#include "localization/LocalizationManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectTransform.h"
#include "tests/screens/ScreensFixture.h"

#include <gtest/gtest.h>

namespace {

using screenstest::ScreensFixture;

class MenuViewTest : public ScreensFixture {
protected:
    // After a layout pass, whether the overlay's part lies on its opaque panel.
    bool OnThePanel(const std::string& part) {
        // Corners are read from the last layout, so a label changed since then would be measured
        // at its old place without this pass.
        ui::LayoutRebuilder::Rebuild(*Screens().GetInterfaceGO("Loading"));
        const engine::SceneObject* panel = Find("Loading", "Container");
        const engine::SceneObject* inner = Find("Loading", part);
        if (panel == nullptr || inner == nullptr) {
            return false;
        }
        const auto outer = panel->GetComponent<ui::RectTransform>()->ScreenCorners();
        const auto* image = panel->GetComponent<ui::Image>();
        for (const ui::Vec2& corner : inner->GetComponent<ui::RectTransform>()->ScreenCorners()) {
            // Corners 0 and 2 serve as the panel's lowest and highest x and y. Half a pixel of
            // slack absorbs rounding: with a right edge at 440, a corner at 440.4 is in and one at
            // 440.6 is out.
            if (corner.x < outer[0].x - 0.5f || corner.x > outer[2].x + 0.5f ||
                corner.y < outer[0].y - 0.5f || corner.y > outer[2].y + 0.5f) {
                return false;
            }
        }
        // A panel without an image, or with alpha below 1, counts as a failure, because the menu
        // would show through behind the text.
        return image != nullptr && image->color.a >= 1.0f;
    }

    // After "Start": the camera scene has loaded behind the overlay.
    bool ReachesTheCamera(int frames = 400) {
        // Gives up after 400 frames by default, about 6.7 simulated seconds, and returns false, so
        // the same call also serves to show that the camera is not reached.
        return RunUntil([this] { return Scene() == "AR"; }, frames);
    }
};

TEST_F(MenuViewTest, SectionButtonsOpenTheirScreensAsRecordedSteps) {
    const char* cases[][2] = {
        {"ButtonContainer/PresentationButton", "Presentation"},
        {"ButtonContainer/VelmarButton", "Velmar"},
        {"ButtonContainer/QuorindButton", "Quorind"},
        {"ButtonContainer/TesskButton", "Tessk"},
        {"ButtonContainer/ProjectButton", "Project"},
    };
    StartOnMenu();
    for (const auto& [path, screen] : cases) {
        // The last case left its section open. Going back to a history of just the menu makes the
        // expected list two entries long; otherwise the second case would still carry
        // Presentation.
        Screens().SetInterface("Menu", false, false);
        Screens().ResetHistoric();
        Screens().AddHistoric(InterfaceManager::InterfaceHistoric("Menu"));
        Click("Menu", path);
        EXPECT_EQ(Screens().GetActiveInterface(), screen) << path;
        EXPECT_EQ(History(), (std::vector<std::string>{"Menu", screen})) << path;
    }
}

TEST_F(MenuViewTest, FirstOpeningQueuesTheArBatchAndMarksTheAppInitialised) {
    CacheAllArVideos();
    Start();
    EXPECT_FALSE(AppManager::appWasInit) << "not during the splash";
    // The videos are already cached, yet the count is 0 after one frame: the batch is queued when
    // the menu opens, not at launch.
    EXPECT_EQ(Videos().videosDownloaded, 0);
    StartOnMenu();
    EXPECT_TRUE(AppManager::appWasInit);
    EXPECT_TRUE(Videos().videosLoaded) << "every cached video answers at once";
    EXPECT_EQ(Videos().getDownloadProgress(), "72/72");
}

TEST_F(MenuViewTest, TheSiteButtonOpensTheExhibitionPage) {
    struct Case {
        const char* field;
        bool browser;
        const char* expected;
    };
    const Case cases[] = {{"", true, "https://museum.example/exhibition"},
                          {"https://other.example/page", true, "https://other.example/page"},
                          // Where no browser starts, the visitor reads the address instead.
                          {"", false, "https://museum.example/exhibition"}};
    MenuView::exhibitionUrlSetting = "https://museum.example/exhibition";
    StartOnMenu();
    auto* menu = Screens().GetInterface<MenuView>("Menu");
    ASSERT_NE(menu, nullptr);
    // The device keeps its list across cases, so this one grows alongside: one address after the
    // first case, two after the second, and still two after the third, where no browser starts.
    std::vector<std::string> opened;
    for (const Case& c : cases) {
        menu->siteUrl = c.field;
        device_.SetBrowser(c.browser);
        Click("Menu", "ButtonContainer/SiteButton");
        if (c.browser) {
            opened.push_back(c.expected);
        }
        EXPECT_EQ(device_.OpenedUrls(), opened) << "field '" << c.field << "'";
        EXPECT_EQ(Shown("Menu", "SiteNotice"), !c.browser) << "field '" << c.field << "'";
        if (!c.browser) {
            const std::string notice = Label("Menu", "SiteNotice/Text");
            EXPECT_NE(notice.find(c.expected), std::string::npos) << notice;
            Click("Menu", "SiteNotice");
            EXPECT_FALSE(Shown("Menu", "SiteNotice")) << "a tap puts the notice away";
        }
    }
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu") << "the menu stays";
    device_.SetBrowser(true);
    // This setting is static and the fixture does not reset it, so it would carry over into later
    // tests.
    MenuView::exhibitionUrlSetting.clear();
}

TEST_F(MenuViewTest, StartWithThePermissionAndEveryVideoCachedLoadsTheCamera) {
    CacheAllArVideos();
    StartOnMenu();
    Click("Menu", "ButtonContainer/StartButton");
    EXPECT_TRUE(Screens().IsLoading()) << "the overlay covers the scene load";
    ASSERT_TRUE(ReachesTheCamera());
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu", "scene:Foundation", "ARScreen"}));
    EXPECT_EQ(device_.SettingsPagesOpened(), 0);
}

TEST_F(MenuViewTest, TheCameraPermissionIsAskedForThenWaitedFor) {
    struct Case {
        const char* name;
        device::CameraPermission start;
        std::vector<bool> answers; // the visitor's choices, one per frame after "Start"
        bool camera;
        int settingsPages;
    };
    using P = device::CameraPermission;
    // A refusal and a standing denial both lead to the settings page, once. In the fourth case,
    // false opens the page and true then grants, so Start completes without a second press.
    const std::vector<Case> cases = {
        {"granted", P::Granted, {}, true, 0},
        {"asked and granted", P::Ask, {true}, true, 0},
        {"asked and refused", P::Ask, {false}, false, 1},
        {"refused, then granted in the settings", P::Ask, {false, true}, true, 1},
        {"denied, then granted in the settings", P::Denied, {true}, true, 1},
        {"denied and left so", P::Denied, {}, false, 1},
    };
    for (const Case& c : cases) {
        Relaunch();
        device_.SetCameraPermission(c.start);
        // The device survives Relaunch and its counter runs on, so the difference belongs to this
        // case.
        const int pagesBefore = device_.SettingsPagesOpened();
        CacheAllArVideos();
        StartOnMenu();
        Click("Menu", "ButtonContainer/StartButton");
        for (bool answer : c.answers) {
            engine_->RunFrames(3, 1.0 / 60.0);
            device_.AnswerCameraPermission(answer);
        }
        EXPECT_EQ(ReachesTheCamera(), c.camera) << c.name;
        EXPECT_EQ(device_.SettingsPagesOpened() - pagesBefore, c.settingsPages) << c.name;
        if (!c.camera) {
            EXPECT_TRUE(Shown("Menu", "PermissionNotice")) << c.name << ": the menu says why";
            EXPECT_FALSE(Screens().IsLoading()) << c.name << ": the menu stays usable";
        }
        // Clears questions still open, since the device would hand them on to the next case.
        while (device_.CameraPermissionRequestWaiting()) {
            device_.AnswerCameraPermission(false);
        }
    }
}

TEST_F(MenuViewTest, LeavingTheMenuWhileThePermissionIsMissingGivesUpStart) {
    device_.SetCameraPermission(device::CameraPermission::Denied);
    CacheAllArVideos();
    StartOnMenu();
    Click("Menu", "ButtonContainer/StartButton");
    engine_->RunFrames(2, 1.0 / 60.0);
    Click("Menu", "ButtonContainer/VelmarButton");
    // The grant arrives after the visitor has left the menu, so it must not revive the press made
    // there. It does hold for the later press, which finds the permission in place.
    device_.AnswerCameraPermission(true);
    EXPECT_FALSE(ReachesTheCamera(120)) << "granting later does not pull the visitor away";
    EXPECT_EQ(Screens().GetActiveInterface(), "Velmar");
    Screens().SetPreviousInterface();
    EXPECT_FALSE(Shown("Menu", "PermissionNotice"));
    Click("Menu", "ButtonContainer/StartButton");
    EXPECT_TRUE(ReachesTheCamera()) << "a new press goes straight on";
}

TEST_F(MenuViewTest, ABatchWithFailedVideosOffersAnotherTryOrTheCamera) {
    for (const bool tryAgain : {true, false}) {
        Relaunch();
        // The cache outlives Relaunch, and the first round ends with all 72 videos in it. Without
        // emptying it the second round would have no failures to offer a choice about.
        std::filesystem::remove_all(cache_ / "videos");
        std::filesystem::create_directories(cache_ / "videos");
        CacheAllArVideos(2);
        StartOnMenu();
        Click("Menu", "ButtonContainer/StartButton");
        EXPECT_TRUE(Screens().IsLoading());
        EXPECT_EQ(Label("Loading", "Container/Message"), "70/72") << "the count, as it stands";
        for (const char* part : {"Container/Icon", "Container/Caption", "Container/Message"}) {
            EXPECT_TRUE(OnThePanel(part)) << part << " while the count goes on";
        }
        const ui::Vec2 spinner =
            Find("Loading", "Container/Icon")->GetComponent<ui::RectTransform>()->ScreenCenter();
        EXPECT_NEAR(spinner.x, 270.0f, 0.5f) << "the spinner is centred";
        // A long limit, about 333 simulated seconds, because failures come back from other
        // threads; the wait ends as soon as the choices show.
        ASSERT_TRUE(RunUntil([this] { return Shown("Loading", "Container/Choices"); }, 20000))
            << "the batch ends with its two failed videos";
        EXPECT_EQ(Label("Loading", "Container/Message").rfind("2 de 72 vídeos", 0), 0u)
            << Label("Loading", "Container/Message");
        EXPECT_FALSE(Shown("Loading", "Container/Icon"))
            << "nothing turns while the visitor chooses";
        for (const char* part : {"Container/Caption", "Container/Message", "Container/Choices"}) {
            EXPECT_TRUE(OnThePanel(part)) << part << " in the failure dialog";
        }
        if (tryAgain) {
            // Has to come before the click: the address still refuses, so the second try succeeds
            // through these files.
            CacheAllArVideos(); // the server is back: this time they come in
            Click("Loading", "Container/Choices/RetryButton");
            engine_->RunFrames(1, 1.0 / 60.0);
            EXPECT_FALSE(Shown("Loading", "Container/Choices"));
        } else {
            Click("Loading", "Container/Choices/ContinueButton");
        }
        EXPECT_TRUE(ReachesTheCamera()) << (tryAgain ? "after the second try" : "with the cache");
        EXPECT_EQ(Videos().FailedCount(), tryAgain ? 0 : 2);
    }
}

TEST_F(MenuViewTest, BackOnTheMenuMovesTheAppToTheBackground) {
    StartOnMenu();
    device_.PressBack();
    engine_->RunFrames(2, 1.0 / 60.0);
    EXPECT_TRUE(device_.InBackground());
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
}

TEST_F(MenuViewTest, LabelsFitTheirButtonsAndTheHintKeepsClearOfTheBottomEdge) {
    struct Case {
        AppLanguage language;
        const char* siteLabel; // a newer table's text for the site button; empty: the table's
    };
    const Case cases[] = {{AppLanguage::pt_br, ""},
                          {AppLanguage::es_pe, ""},
                          {AppLanguage::pt_br, "Visite o site da exposição (novo)"},
                          {AppLanguage::es_pe, "Visite la página de la exposición (nuevo)"}};
    const char* buttons[] = {"PresentationButton", "VelmarButton", "QuorindButton", "TesskButton",
                             "ProjectButton",      "SiteButton",   "StartButton"};
    StartOnMenu();
    for (const Case& c : cases) {
        AppManager::GetInstance()->GetLocalizationManager()->ChangeLanguage(c.language);
        // Set after the language change so that the table's text cannot replace it, and before the
        // layout pass so that the longer label is what gets measured.
        if (*c.siteLabel != '\0') {
            Find("Menu", "ButtonContainer/SiteButton/Label")
                ->GetComponent<ui::Text>()
                ->SetText(c.siteLabel);
        }
        ui::LayoutRebuilder::Rebuild(*Screens().GetInterfaceGO("Menu"));
        for (const char* button : buttons) {
            auto* label = Find("Menu", std::string("ButtonContainer/") + button + "/Label")
                              ->GetComponent<ui::Text>();
            EXPECT_EQ(label->Layout().Lines().size(), 1u)
                << button << ": '" << label->GetText() << "'";
        }
        const auto hint = Find("Menu", "Hint")->GetComponent<ui::RectTransform>()->ScreenCorners();
        // Takes the lower of two corners, with y counted up from the bottom edge, so 24 is the
        // least gap allowed below the hint.
        EXPECT_GE(std::min(hint[0].y, hint[1].y), 24.0f) << "the hint clears a gesture bar";
    }
}

} // namespace
