/*
 * Gives each test its own engine on a headless device, with the UI types registered before any
 * tree is built, and turns JSON text into live objects that tests then look up by path.
 */
#pragma once

#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace uitest {

// A headless engine with a 540x960 screen and the toolkit's types, building trees from JSON.
class UiFixture : public testing::Test {
protected:
    UiFixture() {
        device_.SetScreenSize({540, 960});
        ui::RegisterUiTypes(engine_);
    }

    engine::SceneObject& Build(const char* json) {
        auto made = engine_.Instantiate(nlohmann::json::parse(json), "test tree");
        if (!made.Ok()) {
            ADD_FAILURE() << made.ErrorText();
            // The caller needs a reference, so a failed build is recorded and an empty object
            // stands in for the tree.
            return engine_.CreateObject("failed");
        }
        return *made.Value();
    }

    ui::RectTransform& RectAt(engine::SceneObject& root, const char* path) {
        engine::SceneObject* object = root.Find(path);
        EXPECT_NE(object, nullptr) << path;
        return *object->GetComponent<ui::RectTransform>();
    }

    // Must stay declared before engine_, which is given its address: it is then constructed first
    // and destroyed last.
    device::HeadlessDevice device_;
    engine::Engine engine_{
        engine::EngineConfig{MUSEUM_TEST_DATA_DIR "/ui-assets", nullptr, &device_}};
};

} // namespace uitest
