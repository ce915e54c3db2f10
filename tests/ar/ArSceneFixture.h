/*
 * Joins ArTestScene, whose steps report a failure as a text, to GoogleTest: each wrapper turns a
 * text that is not empty into a fatal failure.
 */
#pragma once

#include "tests/ar/ArTestScene.h"

#include <gtest/gtest.h>

namespace artest {

class ArSceneFixture : public testing::Test, public ArTestScene {
protected:
    ArSceneFixture() : ArTestScene(testing::TempDir()) {}
    void SetUp() override { ASSERT_TRUE(apptest::HavePlates()); }

    void Open(const std::vector<TestTarget>& targets, const std::vector<json>& segments,
              bool extract = false, bool topBarShown = true) {
        const std::string error = Build(targets, segments, extract, topBarShown);
        // ASSERT returns from this helper only. The calling test goes on after a failure unless it
        // checks HasFatalFailure itself.
        ASSERT_TRUE(error.empty()) << error;
    }
    void RunUntilTracking() {
        const std::string error = WaitUntilTracking();
        ASSERT_TRUE(error.empty()) << error;
    }
    void WriteVideoOrFail(const std::string& name, int width, int height, int frames) {
        const std::string error = WriteVideo(name, width, height, frames);
        ASSERT_TRUE(error.empty()) << error;
    }
};

} // namespace artest
