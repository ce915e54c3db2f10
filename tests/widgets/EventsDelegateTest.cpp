/*
 * Tests that letting go of a pressed area is reported wherever the pointer is at that moment. The
 * release event is bound in scene data to a counter component, so the test covers the path from
 * pointer through the binding to a method found by name.
 */
#include "widgets/EventsDelegate.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The release is bound in scene data to a method reached by name.
class ReleaseCounter : public engine::ComponentOf<ReleaseCounter> {
public:
    static constexpr std::string_view kTypeName = "ReleaseCounter";
    static void Describe(engine::TypeBuilder<ReleaseCounter>& t) {
        // The name given here is what the scene data's "method" refers to; the binding depends on
        // the two matching.
        t.Method("Count", &ReleaseCounter::Count);
    }
    void Count() { ++count; }
    int count = 0;
};

constexpr const char* kDelegate = R"([
  {"name": "Counter", "components": [{"type": "ReleaseCounter"}]},
  {"name": "Area", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}}, {"type": "Image"}, {"type": "Button"},
     {"type": "EventsDelegate", "fields": {"onClickUp": [{"target": "Canvas/Counter", "component": "ReleaseCounter", "method": "Count"}]}}]}])";

class EventsDelegateTest : public widgettest::WidgetFixture {};

TEST_F(EventsDelegateTest, ReportsEachReleaseWhereverItHappens) {
    // The type must be registered before the canvas is built, because the scene data names it.
    engine_->Types().Register<ReleaseCounter>();
    engine::SceneObject& canvas = BuildCanvas(kDelegate);
    engine_->RunFrames(1, kFrame);
    auto& counter = Get<ReleaseCounter>(canvas, "Counter");
    const ui::Vec2 at = CentreOf(canvas, "Area");
    struct Case {
        const char* name;
        ui::Vec2 releaseAt;
        int count;
    };
    // The counter is not reset between cases, so the expected counts add up. The second release is
    // 250 units to the side and 300 up, while the area extends only 100 and 50 from its centre.
    const std::vector<Case> cases = {
        {"released on the area", at, 1},
        {"released outside it", {at.x + 250, at.y + 300}, 2},
    };
    for (const Case& c : cases) {
        Press(at);
        EXPECT_EQ(counter.count, c.count - 1) << c.name << ": nothing at the press";
        Release(c.releaseAt);
        EXPECT_EQ(counter.count, c.count) << c.name;
    }
}

} // namespace
