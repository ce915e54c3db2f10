/*
 * Tests that the audio session component can be loaded from scene data, survives a few frames and
 * leaves its object with no further components.
 */
#include "widgets/SetupAudioSession.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>

namespace {

class SetupAudioSessionTest : public widgettest::WidgetFixture {};

TEST_F(SetupAudioSessionTest, LoadsFromSceneDataAndDoesNothing) {
    engine::SceneObject& holder =
        Build(R"({"name": "Audio", "components": [{"type": "SetupAudioSession"}]})");
    engine_->RunFrames(3, kFrame);
    EXPECT_NE(holder.GetComponent<SetupAudioSession>(), nullptr);
    EXPECT_EQ(holder.Components().size(), 1u) << "it adds nothing to its object";
}

} // namespace
