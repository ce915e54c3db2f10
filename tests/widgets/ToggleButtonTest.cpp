/*
 * Tests that clicking a button flips a separate toggle and that the toggle reports each flip to
 * its listeners. Each case builds a new canvas, sets the starting state, records the reports and
 * taps the button twice, which must bring the toggle back to where it began.
 */
#include "widgets/ToggleButton.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The toggle sits 300 units above the button, far enough that taps at the button's centre cannot
// land on it; a flip must come through the ToggleButton.
constexpr const char* kToggleButton = R"([
  {"name": "Toggle", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 300], "sizeDelta": [100, 50]}},
                                    {"type": "Image"}, {"type": "Toggle"}]},
  {"name": "Flip", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}}, {"type": "Image"},
                                  {"type": "Button"}, {"type": "ToggleButton", "fields": {"toggle": "Canvas/Toggle"}}]}])";

class ToggleButtonTest : public widgettest::WidgetFixture {};

TEST_F(ToggleButtonTest, EachClickFlipsTheToggle) {
    struct Case {
        const char* name;
        bool startOn;
        std::vector<bool> reports;
    };
    const std::vector<Case> cases = {
        {"starting off", false, {true, false}},
        {"starting on", true, {false, true}},
    };
    for (const Case& c : cases) {
        engine::SceneObject& canvas = BuildCanvas(kToggleButton);
        auto& toggle = Get<ui::Toggle>(canvas, "Toggle");
        // The starting state is set silently and before the listener is added, so the list holds
        // nothing but the flips caused by the taps.
        toggle.SetIsOnWithoutNotify(c.startOn);
        std::vector<bool> reports;
        toggle.onValueChanged.Add([&](bool on) { reports.push_back(on); });
        engine_->RunFrames(1, kFrame);
        // The button is looked up after the first frame, once the component has had the chance to
        // start.
        EXPECT_NE(Get<ToggleButton>(canvas, "Flip").GetButton(), nullptr) << c.name;
        const ui::Vec2 at = CentreOf(canvas, "Flip");
        Tap(at);
        Tap(at);
        EXPECT_EQ(reports, c.reports) << c.name;
        EXPECT_EQ(toggle.isOn, c.startOn) << c.name << ": two clicks leave it as it was";
        engine_->Destroy(canvas);
        engine_->RunFrames(1, kFrame);
    }
}

} // namespace
