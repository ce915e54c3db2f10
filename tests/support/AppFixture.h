/*
 * Builds the app on a headless engine and a simulated device, so that tests can load scenes, press
 * Back and look at the screens without a display. Construction resets state shared by the process,
 * then makes the engine and registers the types; a test calls Start to load a scene. Views of the
 * recording type add their hooks to one log shared by the process, which is emptied for each test.
 */
#pragma once

#include "app/AppTypes.h"
#include "core/AppManager.h"
#include "core/BackKeyHandler.h"
#include "core/ContentManager.h"
#include "interface/InterfaceManager.h"
#include "interface/ViewBase.h"
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Engine.h"

#include <any>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

// Every view hook and screen message, in order, as "Screen:Hook".
inline std::vector<std::string>& ViewLog() {
    // A static in an inline function is one object for the whole program, so views and tests in
    // different source files share the same log.
    static std::vector<std::string> log;
    return log;
}

// A screen's view that writes its hooks and the "_SendClosed" argument to the log.
class RecordingView : public engine::ComponentOf<RecordingView, ViewBase> {
public:
    static constexpr std::string_view kTypeName = "RecordingView";
    static void Describe(engine::TypeBuilder<RecordingView>& t) {
        // The label is exposed as a field by name, and the "_SendClosed" message is routed to
        // Closed, which logs it before passing it on to the base.
        t.Field("label", &RecordingView::label);
        t.Method("_SendClosed", &RecordingView::Closed);
    }
    std::string label;

    void Closed(const std::any& next) {
        // The pointer form of any_cast gives null for another type instead of throwing. A view
        // labelled "First" logs "First:_SendClosed(AR)" for the string "AR" and
        // "First:_SendClosed(?)" for anything but a std::string.
        const std::string* name = std::any_cast<std::string>(&next);
        ViewLog().push_back(label + ":_SendClosed(" + (name != nullptr ? *name : "?") + ")");
        _SendClosed(next);
    }

protected:
    void OnInit() override { ViewLog().push_back(label + ":OnInit"); }
    void OnOpened() override { ViewLog().push_back(label + ":OnOpened"); }
    void OnClosed() override { ViewLog().push_back(label + ":OnClosed"); }
};

// The app's types on a headless engine over the test scenes (First, AR, Bare), started on a
// fresh process state, with folders of its own.
class AppFixture : public testing::Test {
protected:
    AppFixture() {
        // The resets come before the new engine is made, so no manager left by an earlier test is
        // picked up.
        AppManager::ResetProcessState();
        Singleton<BackKeyHandler>::ResetProcessState();
        ViewLog().clear();
        ContentManager::Configure(testing::TempDir() + "app-data",
                                  testing::TempDir() + "app-cache");
        device_.SetScreenSize({540, 960});
        engine_ = std::make_unique<engine::Engine>(
            engine::EngineConfig{MUSEUM_TEST_DATA_DIR "/app-scenes", nullptr, &device_});
        app::RegisterAppTypes(*engine_);
        // Registration has to come before Start, as the scenes can name this type.
        engine_->Types().Register<RecordingView>();
    }
    // The engine holds a pointer to device_, so it goes first; device_ is also declared before it
    // for the same reason.
    ~AppFixture() override { engine_.reset(); }

    void Start(const char* scene = "First") {
        // A failed load leaves only this function, so the calling test still goes on after Start.
        ASSERT_TRUE(engine_->LoadSceneNow(scene).Ok());
        engine_->RunFrames(1);
    }
    InterfaceManager& Screens() { return *AppManager::GetInstance()->GetInterfaceManager(); }
    // Lists the history in its stored order, marking scene entries: a scene "AR" reads "scene:AR",
    // a screen just its name.
    std::vector<std::string> History() {
        std::vector<std::string> names;
        for (const auto& entry : Screens().Historic()) {
            names.push_back(entry.scene ? "scene:" + entry.name : entry.name);
        }
        return names;
    }
    // The frame after the press lets the app handle the key before the test looks.
    void Back() {
        device_.PressBack();
        engine_->RunFrames(1);
    }
    // False both for a path that is not in the active scene and for an object switched off itself
    // or through a parent.
    bool Shown(const char* path) {
        engine::SceneObject* object = engine_->ActiveScene().Find(path);
        return object != nullptr && object->ActiveInHierarchy();
    }

    device::HeadlessDevice device_;
    std::unique_ptr<engine::Engine> engine_;
};

} // namespace apptest
