/*
 * Builds small UI scenes from JSON, renders them in software and checks the pixels, the logged
 * errors and the measured text width. Each test builds its scene on the fixture's engine first;
 * the rendering tests then let a UiRenderer draw that engine's canvases into a framebuffer. Pixels
 * are read back through PixelAt, which counts rows from the bottom as the scene anchors do.
 */
#include "platform/engine/ConsoleCapture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRenderer.h"
#include "tests/platform/ui/UiFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>

namespace {

class Compositor : public uitest::UiFixture {
protected:
    std::array<std::uint8_t, 4> PixelAt(const ui::UiRenderer& renderer, int x, int yFromBottom) {
        const media::Image& fb = renderer.Framebuffer();
        // Framebuffer row 0 is the top one, so y has to be flipped: with a height of 40,
        // yFromBottom 30 reads row 9. Valid values run from 0 to height - 1.
        const std::uint8_t* p = fb.Pixel(x, fb.height - 1 - yFromBottom);
        return {p[0], p[1], p[2], p[3]};
    }
};

using Rgba = std::array<std::uint8_t, 4>;

TEST_F(Compositor, DrawsCanvasesInOrderIntoTheFramebuffer) {
    device_.SetScreenSize({60, 40});
    // This canvas is built first yet has the higher sortingOrder, so drawing in build order would
    // wrongly hide it under the second one.
    Build(R"({"name": "Over", "components": [{"type": "RectTransform"},
               {"type": "Canvas", "fields": {"referenceWidth": 60, "referenceHeight": 40, "sortingOrder": 1}}],
      "children": [{"name": "Red", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]}},
        {"type": "Image", "fields": {"color": "#ff0000"}}]}]})");
    Build(R"({"name": "Under", "components": [{"type": "RectTransform"},
               {"type": "Canvas", "fields": {"referenceWidth": 60, "referenceHeight": 40}}],
      "children": [{"name": "Blue", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
        {"type": "Image", "fields": {"color": "#0000ff"}}]},
        {"name": "HalfGreen", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "sizeDelta": [0, 0]}},
        {"type": "Image", "fields": {"color": "#00ff0080"}}]}]})");
    ui::UiRenderer renderer(engine_);
    renderer.Render();
    // Red fills x below 30 over the full height, so this point shows it although blue lies there
    // too. The next point is right of red and above the green half, which leaves plain blue.
    EXPECT_EQ(PixelAt(renderer, 10, 30), (Rgba{255, 0, 0, 255})) << "the higher canvas is on top";
    EXPECT_EQ(PixelAt(renderer, 50, 30), (Rgba{0, 0, 255, 255}));
    // Alpha 80 hex is 128 of 255, so green adds about 128 and blue keeps 255 * 127 / 255 = 127.
    // The margin of 1 allows for rounding in the blend.
    const Rgba blend = PixelAt(renderer, 50, 5);
    EXPECT_NEAR(blend[1], 128, 1) << "half-transparent green over blue";
    EXPECT_NEAR(blend[2], 127, 1);

    // The screenshot saves what Render has drawn, so it comes after it. Only a non-empty file is
    // checked, not its pixels.
    const std::string file = testing::TempDir() + "compositor-test.png";
    ASSERT_TRUE(renderer.Screenshot(file).Ok());
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);
}

TEST_F(Compositor, FilledImageShowsItsFillAmount) {
    device_.SetScreenSize({100, 10});
    auto& root = Build(R"({"name": "C", "components": [{"type": "RectTransform"},
               {"type": "Canvas", "fields": {"referenceWidth": 100, "referenceHeight": 10}}],
      "children": [{"name": "Bar", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
        {"type": "Image", "fields": {"color": "#ffffff", "type": 1, "fillMethod": 1, "fillOrigin": 3}}]}]})");
    // On a bar 100 pixels wide, 0.3 fills the first 30 columns from the left with these fill
    // settings. Columns 25 and 35 therefore lie on either side of the edge.
    root.Find("Bar")->GetComponent<ui::Image>()->SetFillAmount(0.3f);
    ui::UiRenderer renderer(engine_);
    renderer.Render();
    EXPECT_EQ(PixelAt(renderer, 25, 5), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(renderer, 35, 5), (Rgba{0, 0, 0, 255})) << "past 30% the background shows";
}

TEST_F(Compositor, BadFieldsAreReportedAndTheRestOfTheScreenWorks) {
    // The capture has to exist before Build, because the bad fields are reported while the scene
    // is being built.
    engine::ConsoleCapture console;
    auto& root = Build(
        R"({"name": "C", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
      "children": [
        {"name": "Logo", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"sprite": "no-such-picture"}}]},
        {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"font": "NoSuchFont", "text": "x"}}]},
        {"name": "Go", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 300]}},
                                      {"type": "Image"}, {"type": "Button"}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]}]})");
    // The messages name the component, the object's path and the field, so a scene author can find
    // the wrong entry.
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "Image on 'C/Logo': field 'sprite'"));
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "Text on 'C/Title': field 'font'"));
    int clicks = 0;
    root.Find("Go")->GetComponent<ui::Button>()->onClick.Add([&] { ++clicks; });
    // The button sits 300 above the canvas centre at (270, 480), hence y = 780. Press and release
    // are both queued before the single frame that handles them.
    device_.PointerDown(270, 780);
    device_.PointerUp(270, 780);
    engine_.RunFrames(1);
    ui::UiRenderer renderer(engine_);
    // Rendering with the unresolved sprite and font still in the scene has to get through as well.
    renderer.Render();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Compositor, LabelWidthIsTheSumOfItsGlyphWidths) {
    auto& root =
        Build(R"({"name": "C", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
      "children": [{"name": "Label", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 40]}},
                                                    {"type": "Text", "fields": {"text": "Aves 48", "fontSize": 20}}]}]})");
    auto* label = root.Find("Label")->GetComponent<ui::Text>();
    ASSERT_NE(label->FontFace(), nullptr);
    // The character table answers only for characters requested at the same size and style, so
    // this must come before the lookups below.
    label->FontFace()->RequestCharacters(label->text, 20);
    int sum = 0;
    for (char ch : label->text) {
        ui::CharacterInfo info;
        // Casting one char to one code point works because the label is plain ASCII; multi-byte
        // text would need decoding first.
        ASSERT_TRUE(label->FontFace()->GetCharacterInfo(static_cast<char32_t>(ch), 20,
                                                        ui::FontStyle::Normal, info));
        sum += info.advance;
    }
    // Without this, a font with zero advances would let the width comparison pass as 0 == 0.
    EXPECT_GT(sum, 0);
    EXPECT_FLOAT_EQ(label->PreferredWidth(), static_cast<float>(sum));
}

} // namespace
