/*
 * Tests how a hold button turns presses into click, hold-down and hold-up reports, and how its two
 * faces fill meanwhile. One test plays a timed list of pointer changes frame by frame and compares
 * the reports with their times; the other reads the fill amounts before, during and after a hold.
 * The expected values show a press being judged 0.3 s after it began and a hold ending by itself
 * 15 s later.
 */
#include "widgets/ButtonClickHold.h"

#include "tests/widgets/WidgetFixture.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A hold button with its two faces, the hold face on top; or the same without faces.
constexpr const char* kWithFaces = R"([{"name": "Hold",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}}, {"type": "Image"},
                 {"type": "ButtonClickHold", "fields": {"button": "Canvas/Hold/Face", "holdButton": "Canvas/Hold/Fill"}}],
  "children": [
    {"name": "Face", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"type": 1, "fillAmount": 0.5}}]},
    {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"type": 1, "fillAmount": 0.5}}]}]}])";
constexpr const char* kWithoutFaces = R"([{"name": "Hold",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}}, {"type": "Image"},
                 {"type": "ButtonClickHold"}]}])";

// One pointer event of a script. Its time is rounded to the nearest frame, so two changes less
// than a frame apart can fall in the same frame and are then sent in list order.
struct PointerChange {
    double at; // seconds after the first press
    bool down;
};

struct HoldCase {
    const char* name;
    bool faces;
    std::vector<PointerChange> pointer;
    double watch; // seconds to run after the first press
    // Each report as "name@seconds after the first press", with "(down)" when the pointer
    // was still down at the report.
    std::vector<std::string> reports;
};

class ButtonClickHoldTest : public widgettest::WidgetFixture {
protected:
    // Drives the pointer over the hold button frame by frame and collects the reports.
    std::vector<std::string> Drive(const HoldCase& c) {
        // Start-up gets a frame of its own before the listeners are added and the clock is set, so
        // it does not count towards the times.
        engine::SceneObject& canvas = BuildCanvas(c.faces ? kWithFaces : kWithoutFaces);
        engine_->RunFrames(1, kFrame);
        auto& hold = Get<ButtonClickHold>(canvas, "Hold");
        const ui::Vec2 at = CentreOf(canvas, "Hold");
        std::vector<std::string> reports;
        // The press at 0 is sent before the loop's first frame, whose time is one frame from now.
        // Counting from that frame makes the press happen at 0.00, so a report 0.3 s later reads
        // "@0.30".
        const double start = Now() + kFrame;
        auto record = [&](const char* what) {
            char line[64];
            // The pressed state is read at the moment of the report. This tells a hold ended by
            // the release, where it is already false, from one ended by the time limit while the
            // pointer is still down.
            std::snprintf(line, sizeof line, "%s@%.2f%s", what, Now() - start,
                          hold.pressed ? "(down)" : "");
            reports.emplace_back(line);
        };
        hold.onClick.Add([&] { record("click"); });
        hold.onHoldDown.Add([&] { record("holdDown"); });
        hold.onHoldUp.Add([&] { record("holdUp"); });
        const int frames = static_cast<int>(std::lround(c.watch / kFrame));
        // The bound is inclusive, so a change due exactly at the end of the watch is still sent.
        for (int frame = 0; frame <= frames; ++frame) {
            for (const PointerChange& change : c.pointer) {
                // Both sides are whole frame numbers; comparing the times themselves could miss a
                // change through floating-point error.
                if (std::lround(change.at / kFrame) == frame) {
                    if (change.down) {
                        device_.PointerDown(at.x, at.y);
                    } else {
                        device_.PointerUp(at.x, at.y);
                    }
                }
            }
            engine_->RunFrames(1, kFrame);
        }
        return reports;
    }
};

TEST_F(ButtonClickHoldTest, TellsClicksFromHolds) {
    // A click waits for the 0.3 s to pass even when the release comes at 0.1 s. Overlapping
    // presses are timed separately: taps at 0 and 0.15 report at 0.30 and 0.45. In the last case
    // the first tap's click therefore arrives while the second press is down. The 20 s hold ends
    // at 0.3 + 15 = 15.30, and its release at 20 s reports nothing more.
    const std::vector<HoldCase> cases = {
        {"release after 0.1 s", true, {{0, true}, {0.1, false}}, 1.0, {"click@0.30"}},
        {"hold for 2 s",
         true,
         {{0, true}, {2.0, false}},
         3.0,
         {"holdDown@0.30(down)", "holdUp@2.00"}},
        {"hold for 20 s",
         true,
         {{0, true}, {20.0, false}},
         21.0,
         {"holdDown@0.30(down)", "holdUp@15.30(down)"}},
        {"no faces, click", false, {{0, true}, {0.1, false}}, 1.0, {"click@0.30"}},
        {"no faces, hold",
         false,
         {{0, true}, {1.0, false}},
         2.0,
         {"holdDown@0.30(down)", "holdUp@1.00"}},
        {"two taps within the click window",
         true,
         {{0, true}, {0.05, false}, {0.15, true}, {0.2, false}},
         1.0,
         {"click@0.30", "click@0.45"}},
        {"a tap, then a hold begun within the window",
         true,
         {{0, true}, {0.05, false}, {0.15, true}, {1.0, false}},
         2.0,
         {"click@0.30(down)", "holdDown@0.45(down)", "holdUp@1.00"}},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Drive(c), c.reports) << c.name;
        engine_->Destroy(*engine_->ActiveScene().Find("Canvas"));
        engine_->RunFrames(1, kFrame);
    }
}

TEST_F(ButtonClickHoldTest, FillsDuringAHoldAndResetsBothFaces) {
    engine::SceneObject& canvas = BuildCanvas(kWithFaces);
    auto& face = Get<ui::Image>(canvas, "Hold/Face");
    auto& fill = Get<ui::Image>(canvas, "Hold/Fill");
    engine_->RunFrames(1, kFrame);
    // Scene data sets both faces to 0.5, so 1 and 0 here can come only from the component's own
    // reset.
    EXPECT_FLOAT_EQ(face.fillAmount, 1.0f) << "at rest after the first frame";
    EXPECT_FLOAT_EQ(fill.fillAmount, 0.0f) << "at rest after the first frame";

    const ui::Vec2 at = CentreOf(canvas, "Hold");
    Press(at);
    Run(2.0 - kFrame); // the last frame before the release, 2 s after the press
    // The fill starts once the hold is recognised: 2 s less 0.3 s leaves 1.7 s of 15 s, about
    // 0.113. The tolerance of 0.002 equals 0.03 s of filling.
    EXPECT_NEAR(fill.fillAmount, 1.7f / 15.0f, 0.002f) << "just before the release";
    Release(at);
    EXPECT_FLOAT_EQ(face.fillAmount, 1.0f) << "after the release";
    EXPECT_FLOAT_EQ(fill.fillAmount, 0.0f) << "after the release";
}

} // namespace
