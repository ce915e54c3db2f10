/*
 * Tests that the background image takes the colour listed for the screen being shown. Both tests
 * start the app first, because the background is built under the scene's Canvas, and then run one
 * frame so that the controller can start. From there SetInterface drives the changes, and the
 * tests read the image's colour straight afterwards without running a frame.
 */
#include "widgets/BackgroundHelperController.h"

#include "platform/ui/Image.h"
#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The image starts grey, a colour no entry uses, so an untouched image can be told from a tinted
// one. "Menu" is listed twice and "quorind" is in lower case on purpose: the tests rely on both.
constexpr const char* kBackground = R"({"name": "Background", "components": [
  {"type": "RectTransform"}, {"type": "Image", "fields": {"color": "#808080"}},
  {"type": "BackgroundHelperController", "fields": {"backgroundHelpers": [
    {"interfaceName": "Menu", "color": "#ff0000"},
    {"interfaceName": "Velmar", "color": "#00ff00"},
    {"interfaceName": "Menu", "color": "#0000ff"},
    {"interfaceName": "quorind", "color": "#ffff00"}]}}]})";

std::string Hex(const ui::Color& c) {
    const auto rgba = c.ToRgba8();
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgba[0], rgba[1], rgba[2]);
    return text;
}

class BackgroundHelperControllerTest : public widgettest::WidgetFixture {
protected:
    engine::SceneObject& AddBackground() {
        engine::SceneObject& made = Build(kBackground, engine_->ActiveScene().Find("Canvas"));
        engine_->RunFrames(1, kFrame);
        return made;
    }
};

TEST_F(BackgroundHelperControllerTest, TintsByTheScreenShown) {
    Start();
    engine::SceneObject& background = AddBackground();
    const ui::Image& image = *background.GetComponent<ui::Image>();
    EXPECT_EQ(Hex(image.color), "#808080") << "the splash screen has no entry";
    EXPECT_EQ(BackgroundHelperController::Instance(),
              background.GetComponent<BackgroundHelperController>());
    struct Step {
        const char* screen;
        const char* color;
    };
    const std::vector<Step> steps = {
        {"Menu", "#0000ff"},    // of two entries the last wins
        {"Quorind", "#0000ff"}, // no entry of that exact name: the colour stays
        {"Velmar", "#00ff00"},
        {"Menu", "#0000ff"},
    };
    for (const Step& step : steps) {
        Screens().SetInterface(step.screen);
        EXPECT_EQ(Hex(image.color), step.color) << "at once on opening " << step.screen;
    }
}

TEST_F(BackgroundHelperControllerTest, AppliesTheCurrentScreenWhenItStartsAndStopsWhenGone) {
    Start();
    // The screen is chosen before the controller exists, so no later change can tell it about
    // "Velmar"; it has to read the current screen when it starts.
    Screens().SetInterface("Velmar");
    engine::SceneObject& background = AddBackground();
    auto& image = *background.GetComponent<ui::Image>();
    EXPECT_EQ(Hex(image.color), "#00ff00") << "the screen current at its start";

    // Just the component is destroyed. The image lives on, so a listener left behind would show as
    // #0000ff once "Menu" opens.
    engine_->Destroy(*background.GetComponent<BackgroundHelperController>());
    engine_->RunFrames(1, kFrame);
    Screens().SetInterface("Menu");
    EXPECT_EQ(Hex(image.color), "#00ff00") << "no listener after the controller is gone";
    EXPECT_EQ(BackgroundHelperController::Instance(), nullptr);
}

} // namespace
