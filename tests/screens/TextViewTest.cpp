/*
 * Drives the text sections as a visitor would, by opening them, pressing their buttons and running
 * frames, and checks which screen, scene and history result. Each test first brings the app to the
 * menu and then opens a section, either through Open or through the menu's own button. The tests
 * cover the chain of next buttons, the picture's layout, the state after reopening, and the ways
 * from the Libras button to the player scene or to a failure message.
 */
#include "screens/TextView.h"

#include "platform/ui/Image.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RatioFitter.h"
#include "platform/ui/RectTransform.h"
#include "tests/screens/ScreensFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using screenstest::ScreensFixture;

constexpr const char* kLibras = "Container/TitleContainer/LibrasButton";
constexpr const char* kImage = "Container/ScrollView/Viewport/Content/Image";
constexpr const char* kContent = "Container/ScrollView/Viewport/Content";

class TextViewTest : public ScreensFixture {
protected:
    void Open(const std::string& section) {
        Screens().SetInterface(section, false, true);
        // A fatal assertion returns from the function it stands in, which is why Open has to
        // return void.
        ASSERT_EQ(Screens().GetActiveInterface(), section);
    }
    // Null when the path leads to no object or the object has no RectTransform.
    ui::RectTransform* Rect(const std::string& screen, const char* path) {
        engine::SceneObject* object = Find(screen, path);
        return object != nullptr ? object->GetComponent<ui::RectTransform>() : nullptr;
    }
};

TEST_F(TextViewTest, EachSectionLeadsToItsNextOrHasNoNextButton) {
    // The empty name marks the last section, whose next button must not show.
    const char* cases[][2] = {{"Presentation", "Velmar"},
                              {"Velmar", "Quorind"},
                              {"Quorind", "Tessk"},
                              {"Tessk", "Project"},
                              {"Project", ""}};
    StartOnMenu();
    for (const auto& [section, next] : cases) {
        Open(section);
        const bool hasNext = *next != '\0';
        EXPECT_EQ(Shown(section, "Container/ButtonContainer/NextButton"), hasNext) << section;
        if (hasNext) {
            // The click already makes the next section active, so the following pass opens it a
            // second time through Open.
            Click(section, "Container/ButtonContainer/NextButton");
            EXPECT_EQ(Screens().GetActiveInterface(), next) << section;
            EXPECT_EQ(History().back(), next) << section << ": recorded";
        }
    }
}

TEST_F(TextViewTest, TheIllustrationKeepsThePicturesRatioOrIsHidden) {
    struct Case {
        int width; // 0: no picture
        int height;
        float ratio;
    };
    // Paired by index with the sections below, so a further case needs a further section. 1200x800
    // is wider than tall (1.5), 341x512 taller than wide (about 0.67), and the last has no
    // picture.
    const Case cases[] = {{1200, 800, 1.5f}, {341, 512, 341.0f / 512.0f}, {0, 0, 0.0f}};
    const char* sections[] = {"Velmar", "Quorind", "Tessk"};
    StartOnMenu();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string section = sections[i];
        auto* image = Find(section, kImage)->GetComponent<ui::Image>();
        // The image could still name a sprite when its texture is null, so both are emptied for
        // the case without a picture.
        if (c.width == 0) {
            image->sprite.clear();
        }
        // Set before Open because no frame runs before the checks: the opening itself has to apply
        // the ratio or hide the image.
        image->SetTexture(c.width > 0 ? std::make_shared<media::Image>(c.width, c.height)
                                      : nullptr);
        Open(section);
        EXPECT_EQ(Shown(section, kImage), c.width > 0) << section;
        if (c.width > 0) {
            EXPECT_FLOAT_EQ(Find(section, kImage)->GetComponent<ui::RatioFitter>()->aspectRatio,
                            c.ratio)
                << c.width << "x" << c.height;
            // Laid out before the first frame: the fitter's height already follows the width.
            const ui::Vec2 size = Rect(section, kImage)->Size();
            // The laid-out size is allowed a small deviation, unlike the ratio above. At 1.5, a
            // width of 300 needs a height of about 200.
            EXPECT_NEAR(size.x / size.y, c.ratio, 0.01f) << c.width << "x" << c.height;
        }
    }
}

TEST_F(TextViewTest, EveryOpeningScrollsToTheTopInPortrait) {
    StartOnMenu();
    Open("Presentation");
    engine_->RunFrames(2, 1.0 / 60.0);
    // As the compositor does before it draws a frame, once the labels have their texts.
    ui::LayoutRebuilder::Rebuild(*Screens().GetInterfaceGO("Presentation"));
    // Taken once and used again after the section has been left and reopened, so the test relies
    // on the content object living through both.
    ui::RectTransform* content = Rect("Presentation", kContent);
    ASSERT_NE(content, nullptr);
    EXPECT_GT(content->Size().y, 960.0f) << "the text is longer than the screen";
    // Gives the next opening something to undo: a scrolled text here and a device turned to
    // landscape below.
    content->anchoredPosition = {0.0f, 420.0f};
    device_.SetOrientation(device::Orientation::LandscapeLeft);
    Click("Presentation", "Container/ButtonContainer/BackButton");
    Open("Presentation");
    EXPECT_EQ(content->anchoredPosition.y, 0.0f);
    EXPECT_EQ(content->anchoredPosition.x, 0.0f) << "the horizontal position stays";
    EXPECT_EQ(device_.GetOrientation(), device::Orientation::Portrait);
}

TEST_F(TextViewTest, TheBackButtonOpensTheMenuAsANewStep) {
    StartOnMenu();
    Click("Menu", "ButtonContainer/QuorindButton");
    Click("Quorind", "Container/ButtonContainer/BackButton");
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
    // The back button adds a third entry instead of removing Quorind. That is why the device's
    // back key, pressed next, finds Quorind one step behind the menu.
    EXPECT_EQ(History(), (std::vector<std::string>{"Menu", "Quorind", "Menu"}));
    device_.PressBack();
    engine_->RunFrames(1, 1.0 / 60.0);
    EXPECT_EQ(Screens().GetActiveInterface(), "Quorind") << "the back key returns to the section";
}

TEST_F(TextViewTest, LibrasWithTheVideoCachedOpensThePlayerAtOnce) {
    // The file has to be there before the click, which is what sets this path apart from the one
    // that waits.
    Cache({"Tessk"});
    StartOnMenu();
    Open("Tessk");
    Click("Tessk", kLibras);
    // The entry names the scene to come back to, not the one being opened; SetPreviousInterface
    // below returns to it.
    EXPECT_EQ(History().back(), "scene:Foundation") << "the player scene is on its way";
    EXPECT_FALSE(Shown("Loading", "Container/CancelButton")) << "no wait to leave";
    ASSERT_TRUE(RunUntil([this] { return Scene() == "Video"; }, 400));
    Screens().SetPreviousInterface();
    ASSERT_TRUE(RunUntil([this] { return Scene() == "Foundation"; }, 400));
    engine_->RunFrames(2, 1.0 / 60.0);
    EXPECT_EQ(Screens().GetActiveInterface(), "Tessk") << "back returns to the same section";
}

TEST_F(TextViewTest, TheLibrasWaitEndsWhenTheFileIsInOrTheVisitorCancels) {
    for (const bool cancel : {true, false}) {
        // Relaunching and removing the cached file gives both passes the same start, so nothing
        // left by the cancelled pass can complete the second one.
        Relaunch();
        std::filesystem::remove(cache_ / "videos" / "Velmar.mp4");
        StartOnMenu();
        Open("Velmar");
        Click("Velmar", kLibras);
        engine_->RunFrames(3, 1.0 / 60.0);
        EXPECT_TRUE(Screens().IsLoading());
        EXPECT_TRUE(Shown("Loading", "Container/CancelButton")) << "a way out from the start";
        if (cancel) {
            Click("Loading", "Container/CancelButton");
            engine_->RunFrames(1, 1.0 / 60.0);
            EXPECT_FALSE(Screens().IsLoading());
            EXPECT_EQ(Screens().GetActiveInterface(), "Velmar");
            // The player must not open late either, so frames go on for a while after the cancel.
            EXPECT_FALSE(RunUntil([this] { return Scene() == "Video"; }, 60));
        } else {
            Cache({"Velmar"}); // the download has landed
            // The file was put into the cache directly, and a single frame must be enough for the
            // wait to notice it and take the cancel button away.
            engine_->RunFrames(1, 1.0 / 60.0);
            EXPECT_FALSE(Shown("Loading", "Container/CancelButton"));
            EXPECT_TRUE(RunUntil([this] { return Scene() == "Video"; }, 400));
        }
    }
}

TEST_F(TextViewTest, ALibrasVideoThatCannotBeFetchedSaysSo) {
    StartOnMenu();
    Open("Project");
    Click("Project", kLibras);
    auto* view = Screens().GetInterface<TextView>("Project");
    // The limit is far above the 400 used for scene changes, since the failure comes only once the
    // catalogue has stopped trying.
    ASSERT_TRUE(RunUntil([view] { return view->LibrasVideoFailed(); }, 30000))
        << "the catalogue gives up on a server that refuses";
    engine_->RunFrames(1, 1.0 / 60.0);
    EXPECT_EQ(Label("Loading", "Container/Message"),
              "Não foi possível baixar o vídeo em Libras. Verifique a conexão e tente de novo "
              "mais tarde.");
    // The cancel button now serves to close the message: its label changes, and its click ends the
    // loading state and leaves the section active.
    EXPECT_EQ(Label("Loading", "Container/CancelButton"), "Fechar");
    Click("Loading", "Container/CancelButton");
    engine_->RunFrames(1, 1.0 / 60.0);
    EXPECT_FALSE(Screens().IsLoading());
    EXPECT_EQ(Screens().GetActiveInterface(), "Project");
}

} // namespace
