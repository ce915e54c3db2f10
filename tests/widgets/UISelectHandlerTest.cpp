/*
 * Presses and releases the pointer over one UISelectHandler, once per button, and compares the
 * handler's selected state and the order of its callbacks at each stage with a table.
 */
#include "widgets/UISelectHandler.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using device::PointerButton;

constexpr const char* kTracked = R"([{"name": "Tracked",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}}, {"type": "Image"},
                 {"type": "UISelectHandler"}]}])";

class UISelectHandlerTest : public widgettest::WidgetFixture {};

TEST_F(UISelectHandlerTest, ReportsPrimaryPressesAndTracksEveryButton) {
    struct Case {
        const char* name;
        PointerButton button;
        std::vector<std::string> whilePressed;
        // Holds the whole sequence since the press, so it repeats whilePressed: the list isn't
        // cleared between press and release.
        std::vector<std::string> afterRelease;
    };
    // A secondary press still turns IsSelected on and off, yet no listener hears of it, hence the
    // two empty lists.
    const std::vector<Case> cases = {
        {"primary",
         PointerButton::Primary,
         {"select", "press:true"},
         {"select", "press:true", "deselect", "press:false"}},
        {"secondary", PointerButton::Secondary, {}, {}},
    };
    engine::SceneObject& canvas = BuildCanvas(kTracked);
    engine_->RunFrames(1, kFrame);
    auto& handler = Get<UISelectHandler>(canvas, "Tracked");
    std::vector<std::string> heard;
    handler.onSelect.Add([&] { heard.emplace_back("select"); });
    handler.onDeselect.Add([&] { heard.emplace_back("deselect"); });
    handler.onPress.Add([&](bool on) { heard.push_back(on ? "press:true" : "press:false"); });
    const ui::Vec2 at = CentreOf(canvas, "Tracked");
    for (const Case& c : cases) {
        // The handler and its listeners outlive a case, so events left from the last one would
        // spoil the comparison.
        heard.clear();
        Press(at, c.button);
        EXPECT_TRUE(handler.IsSelected()) << c.name;
        EXPECT_EQ(heard, c.whilePressed) << c.name;
        Release(at, c.button);
        EXPECT_FALSE(handler.IsSelected()) << c.name;
        EXPECT_EQ(heard, c.afterRelease) << c.name;
    }
}

} // namespace
