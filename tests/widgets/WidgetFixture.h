#pragma once

#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace widgettest {

// The app's types on a headless 540x960 engine, with UI trees built from JSON under a canvas
// that fills the screen (one canvas unit is one pixel) and pointer input at object centres.
class WidgetFixture : public apptest::AppFixture {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    // A canvas named "Canvas" with an event system and the given children (a JSON list).
    engine::SceneObject& BuildCanvas(const std::string& children) {
        return Build(R"({"name": "Canvas",
          "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
          "children": [{"name": "EventSystem", "components": [{"type": "EventSystem"}]}, )" +
                     children.substr(1) + "}");
    }

    engine::SceneObject& Build(const std::string& json, engine::SceneObject* parent = nullptr) {
        auto made = engine_->Instantiate(nlohmann::json::parse(json), "test", parent);
        if (!made.Ok()) {
            ADD_FAILURE() << made.ErrorText();
            return engine_->CreateObject("failed");
        }
        return *made.Value();
    }

    template <class T> T& Get(engine::SceneObject& root, const char* path) {
        engine::SceneObject* object = root.Find(path);
        EXPECT_NE(object, nullptr) << path;
        T* component = object != nullptr ? object->GetComponent<T>() : nullptr;
        EXPECT_NE(component, nullptr) << path << " has no " << T::kTypeName;
        return *component;
    }

    ui::Vec2 CentreOf(engine::SceneObject& root, const char* path) {
        return Get<ui::RectTransform>(root, path).ScreenCenter();
    }

    void Run(double seconds) {
        engine_->RunFrames(static_cast<int>(seconds / kFrame + 0.5), kFrame);
    }
    void Press(ui::Vec2 at, device::PointerButton button = device::PointerButton::Primary) {
        device_.PointerDown(at.x, at.y, button);
        engine_->RunFrames(1, kFrame);
    }
    void Release(ui::Vec2 at, device::PointerButton button = device::PointerButton::Primary) {
        device_.PointerUp(at.x, at.y, button);
        engine_->RunFrames(1, kFrame);
    }
    void Tap(ui::Vec2 at, device::PointerButton button = device::PointerButton::Primary) {
        device_.PointerDown(at.x, at.y, button);
        device_.PointerUp(at.x, at.y, button);
        engine_->RunFrames(1, kFrame);
    }
    // Types the UTF-8 text one character a frame, as a keyboard does.
    void TypeKeys(const std::string& text) {
        std::vector<std::string> keys;
        for (char c : text) {
            const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
            if (continuation && !keys.empty()) {
                keys.back() += c;
            } else {
                keys.emplace_back(1, c);
            }
        }
        for (const std::string& key : keys) {
            device_.Type(key);
            engine_->RunFrames(1, kFrame);
        }
    }
    double Now() const { return engine_->Time().time; }
};

} // namespace widgettest
