/*
 * Tests that a container's margins can be shifted and returned to their standard layout. The
 * standard offsets are recorded before the first SetSize and serve as the reference for both ways
 * back: SetStandardCanvas, and SetSize with zero offsets.
 */
#include "widgets/CanvasScreenAutoFix.h"

#include "platform/ui/RectTransform.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>

namespace {

class CanvasScreenAutoFixTest : public apptest::AppFixture {};

TEST_F(CanvasScreenAutoFixTest, ShiftsTheMarginsAndPutsThemBack) {
    Start();
    Screens().SetInterface("Menu"); // the container's screen is shown, so it is created now
    engine::SceneObject& container =
        engine_->ActiveScene().Find("Canvas/Menu")->AddChild("Container");
    auto& rect = container.AddComponent<ui::RectTransform>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    // With the anchors at the parent's corners, a negative size makes the container 20 units
    // narrower and 40 lower than its parent.
    rect.sizeDelta = {-20, -40};
    auto& fix = container.AddComponent<CanvasScreenAutoFix>();
    const ui::Vec2 max = rect.OffsetMax();
    const ui::Vec2 min = rect.OffsetMin();

    fix.SetSize({0, -100}, {0, 0});
    EXPECT_FLOAT_EQ(rect.OffsetMax().y, max.y - 100) << "the upper edge is 100 units lower";
    EXPECT_EQ(rect.OffsetMin(), min);
    fix.SetStandardCanvas();
    EXPECT_EQ(rect.OffsetMax(), max);
    // This moves both offsets off the standard, so the next call has something to undo.
    rect.anchoredPosition = {5, 5};
    fix.SetSize({0, 0}, {0, 0});
    EXPECT_EQ(rect.OffsetMax(), max) << "zero offsets: the standard layout";
    EXPECT_EQ(rect.OffsetMin(), min);
}

} // namespace
