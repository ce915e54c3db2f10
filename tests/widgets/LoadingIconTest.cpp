/*
 * Tests that a loading icon turns by elapsed time, not by number of frames, and pauses while its
 * object is inactive. Each speed case builds a new icon and runs it at its own frame length.
 */
#include "widgets/LoadingIcon.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class LoadingIconTest : public widgettest::WidgetFixture {};

TEST_F(LoadingIconTest, TurnsBySpeedTimesSecondsWhateverTheFrameRate) {
    struct Case {
        const char* name;
        int framesPerSecond;
        double seconds;
        // This text is inserted right after the component's type, so a value that is not empty
        // must begin with a comma.
        const char* speed; // JSON, empty for the default
        float rotation;
    };
    const std::vector<Case> cases = {
        {"60 frames a second", 60, 1.0, "", -200.0f},
        {"25 frames a second", 25, 1.0, "", -200.0f},
        {"144 frames a second", 144, 1.0, "", -200.0f},
        {"90 degrees a second counter-clockwise", 30, 2.0, R"(, "fields": {"rotateSpeed": 90})",
         180.0f},
        {"two turns and a bit", 60, 4.0, "", -80.0f},
    };
    for (const Case& c : cases) {
        engine::SceneObject& canvas = BuildCanvas(
            std::string(R"([{"name": "Spinner", "components": [{"type": "RectTransform"},
                           {"type": "LoadingIcon")") +
            c.speed + "}]}]");
        const double frame = 1.0 / c.framesPerSecond;
        // Adding 0.5 rounds to the nearest frame count, since the cast alone would cut off a
        // product just below a whole number.
        engine_->RunFrames(static_cast<int>(c.seconds * c.framesPerSecond + 0.5), frame);
        EXPECT_NEAR(Get<ui::RectTransform>(canvas, "Spinner").rotation, c.rotation, 1e-3) << c.name;
        engine_->Destroy(canvas);
        engine_->RunFrames(1, kFrame);
    }
}

TEST_F(LoadingIconTest, StandsStillWhileItsObjectIsInactive) {
    engine::SceneObject& canvas = BuildCanvas(
        R"([{"name": "Spinner", "components": [{"type": "RectTransform"}, {"type": "LoadingIcon"}]}])");
    engine_->RunFrames(30, kFrame);
    auto& rect = Get<ui::RectTransform>(canvas, "Spinner");
    const float before = rect.rotation;
    canvas.Find("Spinner")->SetActive(false);
    engine_->RunFrames(30, kFrame);
    EXPECT_FLOAT_EQ(rect.rotation, before);
    // Confirms that the icon had been turning; otherwise an icon that never moved would pass the
    // check above.
    EXPECT_NEAR(before, -100.0f, 1e-3);
}

} // namespace
