/*
 * Tests how a pad tells swipes from clicks by the length and angle of a pointer movement. The
 * fixture builds one pad and hooks its swipe and click callbacks to a list and a counter; SwipeBy
 * then plays a press, a move and a release from the pad's centre. Since the pad is shared by a
 * test's cases, both records are emptied before each swipe.
 */
#include "widgets/ButtonSlider.h"

#include "platform/engine/ConsoleCapture.h"
#include "tests/widgets/WidgetFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The pad reaches 200 units from its centre, well beyond the longest movement of 60, so a missing
// click comes from the swipe and not from a release off the pad.
constexpr const char* kSlider = R"([{"name": "Pad",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 400]}}, {"type": "Image"},
                 {"type": "ButtonSlider"}]}])";

// The console lines that name a direction.
std::vector<std::string> DirectionLines(const engine::ConsoleCapture& console) {
    std::vector<std::string> lines;
    for (const auto& line : console.Lines()) {
        for (Swipe s : {Swipe::None, Swipe::Up, Swipe::Down, Swipe::Left, Swipe::Right}) {
            // The whole line must equal the name, so other console output, even if it contains
            // "Up", is left out.
            if (line.text == SwipeName(s)) {
                lines.push_back(line.text);
            }
        }
    }
    return lines;
}

// The angle runs clockwise from up, hence sine for x and cosine for y. A length of 60 at 29
// degrees gives about (29.1, 52.5).
ui::Vec2 AtAngle(float length, float degreesFromUp) {
    const float radians = degreesFromUp * 3.14159265f / 180.0f;
    return {length * std::sin(radians), length * std::cos(radians)};
}

class ButtonSliderTest : public widgettest::WidgetFixture {
protected:
    ButtonSliderTest() : canvas_(BuildCanvas(kSlider)) {
        engine_->RunFrames(1, kFrame);
        pad_ = &Get<ButtonSlider>(canvas_, "Pad");
        pad_->onSwipe = [this](Swipe s) { swipes_.push_back(s); };
        pad_->onClick.Add([this] { ++clicks_; });
    }

    void SwipeBy(ui::Vec2 movement) {
        const ui::Vec2 from = CentreOf(canvas_, "Pad");
        Press(from);
        // The move ends where the release happens, so press and release points differ by exactly
        // the movement asked for.
        device_.PointerMove(from.x + movement.x, from.y + movement.y);
        Release({from.x + movement.x, from.y + movement.y});
    }

    engine::SceneObject& canvas_;
    ButtonSlider* pad_ = nullptr;
    std::vector<Swipe> swipes_;
    int clicks_ = 0;
};

TEST_F(ButtonSliderTest, ReportsSwipesWithinThirtyDegreesOfAnAxis) {
    struct Case {
        const char* name;
        ui::Vec2 movement;
        std::vector<Swipe> swipes;
        std::vector<std::string> lines;
        int clicks; // a release on the pad that is no swipe is a click
    };
    // A movement of 49 is too short and counts as a click with no swipe report. One of 60 that is
    // more than 30 degrees from an axis does report, with Swipe::None, and is not a click. The
    // cases at 29 and 31 degrees have the same length, so the angle alone separates them.
    const std::vector<Case> cases = {
        {"49 px up", {0, 49}, {}, {}, 1},
        {"60 px up", {0, 60}, {Swipe::Up}, {"Up"}, 0},
        {"60 px down", {0, -60}, {Swipe::Down}, {"Down"}, 0},
        {"60 px left", {-60, 0}, {Swipe::Left}, {"Left"}, 0},
        {"60 px right", {60, 0}, {Swipe::Right}, {"Right"}, 0},
        {"60 px at 45 degrees", AtAngle(60, 45), {Swipe::None}, {"None"}, 0},
        {"60 px at 29 degrees from up", AtAngle(60, 29), {Swipe::Up}, {"Up"}, 0},
        {"60 px at 31 degrees from up", AtAngle(60, 31), {Swipe::None}, {"None"}, 0},
        {"no movement", {0, 0}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        swipes_.clear();
        clicks_ = 0;
        engine::ConsoleCapture console;
        SwipeBy(c.movement);
        EXPECT_EQ(swipes_, c.swipes) << c.name;
        EXPECT_EQ(DirectionLines(console), c.lines) << c.name;
        EXPECT_EQ(clicks_, c.clicks) << c.name;
        EXPECT_EQ(pad_->swipeDirection, c.swipes.empty() ? Swipe::None : c.swipes.front())
            << c.name;
        EXPECT_FALSE(pad_->Pressed()) << c.name;
    }
}

TEST_F(ButtonSliderTest, AMovementOfNoLengthIsNeverASwipe) {
    // With a minimum of 0 or -1, a length of 0 is no longer below the minimum. A plain length
    // check would let it through, although it has no direction.
    for (float minimum : {50.0f, 0.0f, -1.0f}) {
        swipes_.clear();
        clicks_ = 0;
        pad_->mobileMinSwipeLength = minimum;
        engine::ConsoleCapture console;
        SwipeBy({0, 0});
        EXPECT_TRUE(swipes_.empty()) << "minimum " << minimum;
        EXPECT_TRUE(DirectionLines(console).empty()) << "minimum " << minimum;
        EXPECT_EQ(pad_->swipeDirection, Swipe::None) << "minimum " << minimum;
        EXPECT_EQ(clicks_, 1) << "minimum " << minimum;
    }
}

} // namespace
