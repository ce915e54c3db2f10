/*
 * Builds small UI trees from JSON and checks where their rectangles land on the screen. Build
 * turns the text into objects, RectAt finds one by its path below the canvas, and ExpectCorners
 * compares its screen corners with numbers worked out by hand. Screen y grows upward here, so a
 * lower-left corner has the smaller y. The first three tests share kTree, while the layout group
 * and label tests build trees of their own.
 */
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/platform/ui/UiFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui::Vec2;

class Layout : public uitest::UiFixture {};

// Compares two opposite corners, which is enough for an upright rectangle. Corner 0 is the lower
// left before rotation, so a turned rectangle has to be checked through ScreenCorners directly.
void ExpectCorners(const ui::RectTransform& rect, Vec2 lowerLeft, Vec2 upperRight,
                   const char* name) {
    const auto corners = rect.ScreenCorners();
    EXPECT_NEAR(corners[0].x, lowerLeft.x, 1e-3) << name;
    EXPECT_NEAR(corners[0].y, lowerLeft.y, 1e-3) << name;
    EXPECT_NEAR(corners[2].x, upperRight.x, 1e-3) << name;
    EXPECT_NEAR(corners[2].y, upperRight.y, 1e-3) << name;
}

// Fields left out take defaults that the expected numbers rely on: Pivot and Turned name no
// anchors yet sit at the canvas centre (270, 480), and Stretch has its pivot in the middle.
constexpr const char* kTree =
    R"({"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
  "children": [
    {"name": "Stretch", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [0, 0], "anchorMax": [1, 1], "anchoredPosition": [-10, -10], "sizeDelta": [-40, -60]}}]},
    {"name": "Corner", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-20, -10],
        "sizeDelta": [100, 50]}}],
     "children": [{"name": "Inner", "components": [{"type": "RectTransform", "fields": {
        "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]}}]}]},
    {"name": "Pivot", "components": [{"type": "RectTransform", "fields": {
        "pivot": [0, 0], "sizeDelta": [100, 40]}}]},
    {"name": "Turned", "components": [{"type": "RectTransform", "fields": {
        "sizeDelta": [100, 40], "rotation": 90}}]}
  ]})";

TEST_F(Layout, AnchoredRectanglesMatchHandComputedCorners) {
    // Stretch follows the canvas, so its size is 540 - 40 by 960 - 60, or 500 by 900. Its centre
    // moves by (-10, -10) to (260, 470), which gives 10 to 510 across and 20 to 920 up.
    auto& canvas = Build(kTree);
    // 540x960 canvas at scale 1: screen and layout units agree.
    ExpectCorners(RectAt(canvas, "Stretch"), {10, 20}, {510, 920}, "stretch with offsets");
    // The pivot is the upper-right corner, at (540 - 20, 960 - 10) = (520, 950); the size extends
    // left and down from there.
    ExpectCorners(RectAt(canvas, "Corner"), {420, 900}, {520, 950}, "top-right corner, pivot 1,1");
    ExpectCorners(RectAt(canvas, "Corner/Inner"), {430, 910}, {510, 940},
                  "stretched inside the corner");
    ExpectCorners(RectAt(canvas, "Pivot"), {270, 480}, {370, 520}, "pivot at the lower left");

    // Rotated a quarter turn counter-clockwise about its centre: the lower-left corner
    // (-50, -20) from the centre lands at (20, -50).
    const auto turned = RectAt(canvas, "Turned").ScreenCorners();
    EXPECT_NEAR(turned[0].x, 290.0, 1e-3);
    EXPECT_NEAR(turned[0].y, 430.0, 1e-3);
    // Turned covers 250 to 290 across and 430 to 530 up. Both answers would flip if rotation were
    // ignored, as the unturned box covers 220 to 320 across and 460 to 500 up.
    EXPECT_TRUE(RectAt(canvas, "Turned").ContainsScreenPoint({270, 525}));
    EXPECT_FALSE(RectAt(canvas, "Turned").ContainsScreenPoint({315, 480}));
}

TEST_F(Layout, OffsetsRoundTripThroughAnchoredPositionAndSize) {
    auto& canvas = Build(kTree);
    ui::RectTransform& stretch = RectAt(canvas, "Stretch");
    // An offset runs from an anchor to the matching edge. Across, the minimum is -10 + 40 / 2 = 10
    // and the maximum is -10 - 40 / 2 = -30.
    EXPECT_EQ(stretch.OffsetMin(), (Vec2{10, 20}));
    EXPECT_EQ(stretch.OffsetMax(), (Vec2{-30, -40}));
    stretch.SetOffsetMin({0, 0});
    stretch.SetOffsetMax({0, -100});
    ExpectCorners(stretch, {0, 0}, {540, 860}, "offsets set directly");
    EXPECT_EQ(stretch.OffsetMax(), (Vec2{0, -100}));

    ui::RectTransform& corner = RectAt(canvas, "Corner");
    // The pivot edge stays at 950, so the added height goes downward: 950 - 80 = 870.
    corner.SetSizeWithCurrentAnchors(ui::Axis::Vertical, 80);
    ExpectCorners(corner, {420, 870}, {520, 950}, "taller, pivot at the top");
}

TEST_F(Layout, CanvasScalesWithTheScreen) {
    // Set before Build, so the tree is laid out for the larger screen; 1080 / 540 gives the scale
    // of 2.
    device_.SetScreenSize({1080, 1920});
    auto& canvas = Build(kTree);
    EXPECT_DOUBLE_EQ(canvas.GetComponent<ui::Canvas>()->ScaleFactor(), 2.0);
    ExpectCorners(RectAt(canvas, "Corner"), {840, 1800}, {1040, 1900}, "everything doubles");
}

TEST_F(Layout, VerticalGroupStacksChildrenAndTheFitterSizesTheContent) {
    auto& canvas =
        Build(R"({"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
      "children": [{"name": "Content", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                               "sizeDelta": [0, 10]}},
          {"type": "VerticalLayoutGroup", "fields": {"paddingTop": 10, "paddingBottom": 20, "paddingLeft": 5,
                                                     "paddingRight": 5, "spacing": 4, "childControlHeight": false}},
          {"type": "ContentSizeFitter", "fields": {"verticalFit": 2}}],
        "children": [
          {"name": "A", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [50, 100]}}]},
          {"name": "Hidden", "active": false, "components": [{"type": "RectTransform", "fields": {"sizeDelta": [50, 999]}}]},
          {"name": "B", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [50, 60]}},
                                       {"type": "RatioFitter", "fields": {"aspectMode": 1, "aspectRatio": 2}}]}]}]})");
    ui::RectTransform& content = RectAt(canvas, "Content");
    // The rebuild must replace the authored height of 10. Hidden is inactive and may add neither
    // its 999 nor another spacing.
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    // B is 530 wide (the width less the padding), so its fitter makes it 265 high.
    EXPECT_FLOAT_EQ(content.Size().y, 10 + 100 + 4 + 265 + 20);
    // childControlHeight is false, so A keeps its height of 100 while its width is stretched from
    // 50 to 530.
    ExpectCorners(RectAt(canvas, "Content/A"), {5, 960 - 110}, {535, 950},
                  "first child under the padding");
    ExpectCorners(RectAt(canvas, "Content/B"), {5, 960 - 379}, {535, 960 - 114},
                  "second child after the spacing");
}

TEST_F(Layout, ABestFitLabelShrinksToOneLineWithinItsLimit) {
    struct Case {
        const char* name;
        const char* text;
        bool bestFit;
        int minSize;
        bool smaller; // drawn below its size of 26
        bool oneLine;
    };
    // The last case separates shrinking from fitting: the size drops below 26 but may not pass 24,
    // so the text still wraps.
    const std::vector<Case> cases = {
        {"a short label keeps its size", "Start", true, 14, false, true},
        {"a long label shrinks onto one line", "Visite la página de la exposición (nuevo)", true,
         14, true, true},
        {"without best fit it wraps", "Visite la página de la exposición (nuevo)", false, 14, false,
         false},
        {"at its limit it wraps", "Visite la página de la exposición (nuevo) y mucho más aún", true,
         24, true, false},
    };
    for (const Case& c : cases) {
        // The text is pasted between the JSON quotes without escaping, so a case must not contain
        // quotes or backslashes.
        const std::string tree =
            std::string(
                R"({"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
          "children": [{"name": "Label", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [0, 1], "sizeDelta": [360, 78]}},
            {"type": "Text", "fields": {"fontSize": 26, "text": ")") +
            c.text + R"(", "bestFit": )" + (c.bestFit ? "true" : "false") + R"(, "minSize": )" +
            std::to_string(c.minSize) + "}}]}]}";
        auto& canvas = Build(tree.c_str());
        auto* label = canvas.Find("Label")->GetComponent<ui::Text>();
        const ui::TextLayout& laid = label->Layout();
        EXPECT_EQ(laid.Lines().size() == 1, c.oneLine) << c.name;
        EXPECT_EQ(label->FittedSize() < 26, c.smaller) << c.name;
        EXPECT_GE(label->FittedSize(), c.minSize) << c.name;
    }
}

} // namespace
