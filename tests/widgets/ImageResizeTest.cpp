/*
 * Tests that a picture takes its size and position from a list of entries chosen by the screen's
 * width divided by its height. Each case sets the screen size first and then builds a new canvas,
 * so the component meets that screen in its first frame.
 */
#include "widgets/ImageResize.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr const char* kPicture = R"([{"name": "Picture", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [100, 100], "anchoredPosition": [1, 1]}},
  {"type": "ImageResize", "fields": {"ratioResizes": [
    {"ratio": 0.4, "imageSize": [400, 40], "position": [4, -4]},
    {"ratio": 0.5, "imageSize": [500, 50], "position": [5, -5]},
    {"ratio": 0.6, "imageSize": [600, 60], "position": [6, -6]}]}}]}])";

class ImageResizeTest : public widgettest::WidgetFixture {};

TEST_F(ImageResizeTest, AppliesTheLastEntryBelowTheScreensRatio) {
    struct Case {
        const char* name;
        device::ScreenSize screen;
        ui::Vec2 size;
        ui::Vec2 position;
    };
    // The comparison is strict: 540 / 1080 is exactly 0.5, so the 0.5 entry does not apply and the
    // 0.4 one does. If no entry lies below the ratio, or the screen has no height, the picture
    // keeps its own layout.
    const std::vector<Case> cases = {
        {"1080 x 1920 (0.5625)", {1080, 1920}, {500, 50}, {5, -5}},
        {"exactly 0.5", {540, 1080}, {400, 40}, {4, -4}},
        {"above every entry", {1000, 1000}, {600, 60}, {6, -6}},
        {"below every entry", {500, 1500}, {100, 100}, {1, 1}},
        {"exactly the lowest", {400, 1000}, {100, 100}, {1, 1}},
        {"no height", {540, 0}, {100, 100}, {1, 1}},
    };
    for (const Case& c : cases) {
        device_.SetScreenSize(c.screen);
        engine::SceneObject& canvas = BuildCanvas(kPicture);
        auto& rect = Get<ui::RectTransform>(canvas, "Picture");
        engine_->RunFrames(1, kFrame);
        EXPECT_EQ(rect.sizeDelta, c.size) << c.name;
        EXPECT_EQ(rect.anchoredPosition, c.position) << c.name;
        engine_->Destroy(canvas);
        engine_->RunFrames(1, kFrame);
    }
}

} // namespace
