// Going back to the first scene from the camera or the Libras player: every frame drawn on the
// way (the app draws what a frame leaves), the first one after the load included, shows texts,
// never the table's keys.
#include "localization/LocalizationManager.h"
#include "localization/Localize.h"
#include "tests/screens/ScreensFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using screenstest::ScreensFixture;

struct ReturnCase {
    const char* name;
    // Clicks from the menu into the other scene.
    std::vector<std::pair<std::string, std::string>> clicks;
    std::string scene;
    // The screen the first scene reopens.
    std::string back;
};

void PrintTo(const ReturnCase& c, std::ostream* out) {
    *out << c.name;
}

class SceneReturn : public ScreensFixture, public testing::WithParamInterface<ReturnCase> {
protected:
    // Every label drawn in this frame that shows a key of the table, with the frame number.
    void CheckDrawnLabels(LocalizationManager& table) {
        for (Localize* localize : engine_->FindAll<Localize>()) {
            auto* text = localize->Object().GetComponent<ui::Text>();
            if (localize->key.empty() || text == nullptr || !text->IsActiveAndEnabled()) {
                continue;
            }
            if (text->GetText() == localize->key &&
                table.GetValue(localize->key) != localize->key) {
                wrong_.push_back(std::to_string(engine_->Time().frame) + " " +
                                 engine_->ActiveScene().Name() + " " + localize->Object().Path() +
                                 ": " + localize->key);
            }
        }
    }
    // Frames as the app runs them, each drawn once it has run, until the condition holds.
    bool DrawnFramesUntil(LocalizationManager& table, const std::function<bool()>& condition,
                          int frames) {
        for (int i = 0; i < frames && !condition(); ++i) {
            engine_->RunFrames(1, 1.0 / 60.0);
            CheckDrawnLabels(table);
        }
        return condition();
    }
    std::vector<std::string> wrong_;
};

TEST_P(SceneReturn, NoFrameShowsAKeyOfTheTable) {
    const ReturnCase& c = GetParam();
    CacheAllArVideos();
    Cache({"Tessk"});
    StartOnMenu();
    LocalizationManager& table = *AppManager::GetInstance()->GetLocalizationManager();
    ASSERT_NE(table.GetValue("menu.start"), "menu.start") << "the table is loaded";
    for (const auto& [screen, path] : c.clicks) {
        Click(screen, path);
    }
    ASSERT_TRUE(DrawnFramesUntil(
        table, [&] { return Scene() == c.scene; }, 600))
        << c.name;
    DrawnFramesUntil(
        table, [] { return false; }, 30);
    Screens().SetPreviousInterface();
    ASSERT_TRUE(DrawnFramesUntil(
        table, [this] { return Scene() == "Foundation"; }, 600))
        << c.name;
    DrawnFramesUntil(
        table, [] { return false; }, 90);
    EXPECT_EQ(Screens().GetActiveInterface(), c.back) << c.name;
    EXPECT_TRUE(wrong_.empty()) << c.name << ": a drawn label shows its key, first at frame "
                                << wrong_.front() << " (" << wrong_.size() << " in all)";
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneReturn,
                         testing::Values(ReturnCase{"from the camera to the menu",
                                                    {{"Menu", "ButtonContainer/StartButton"}},
                                                    "AR",
                                                    "Menu"},
                                         ReturnCase{
                                             "from the Libras player to its section",
                                             {{"Menu", "ButtonContainer/TesskButton"},
                                              {"Tessk", "Container/TitleContainer/LibrasButton"}},
                                             "Video",
                                             "Tessk"}),
                         [](const testing::TestParamInfo<ReturnCase>& param) {
                             return param.index == 0 ? std::string("FromTheCamera")
                                                     : std::string("FromThePlayer");
                         });

} // namespace
