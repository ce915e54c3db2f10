#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/TypeBuilder.h"

TEST(Smoke, Builds) { engine::Engine e(engine::EngineConfig{}); e.RunFrames(3); EXPECT_EQ(e.Time().frame, 3u); }
