/*
 * Builds small scenes, runs frames by hand and checks when component hooks fire, how paths and
 * parents resolve, and when destruction takes effect. Recorder components append "label:Hook" to
 * one process-wide log, which the tests compare with an expected sequence. That log outlives each
 * engine, so tests clear it whenever earlier entries would get in the way. Frame hooks and pending
 * destruction need RunFrames, so the usual order is to change the scene, run frames, then read the
 * result.
 */
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Engine.h"
#include "tests/platform/engine/TestComponents.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using enginetest::HookLog;
using enginetest::Recorder;
using Log = std::vector<std::string>;

// The label is set before the move because, on an active object, OnCreate and OnEnable run inside
// AddComponent and already log it. The object owns the component; the returned reference lasts
// only as long as the component does.
Recorder& AddRecorder(engine::SceneObject& object, const std::string& label) {
    auto component = std::make_unique<Recorder>();
    component->label = label;
    return static_cast<Recorder&>(object.AddComponent(std::move(component)));
}

class SceneObjectTest : public testing::Test {
protected:
    // The engine member is torn down after the test body, when its remaining components still log
    // their last hooks; clearing here keeps those entries out of the next test.
    void SetUp() override { HookLog().clear(); }
    engine::Engine engine_{engine::EngineConfig{}};
};

TEST_F(SceneObjectTest, HooksRunInFrameOrder) {
    auto& object = engine_.CreateObject("A");
    AddRecorder(object, "a");
    EXPECT_EQ(HookLog(), (Log{"a:OnCreate", "a:OnEnable"})) << "creation hooks run when added";
    engine_.RunFrames(2);
    // OnFirstFrame shares a frame with the first OnFrame, so two frames give one OnFirstFrame and
    // two OnFrame entries.
    EXPECT_EQ(HookLog(),
              (Log{"a:OnCreate", "a:OnEnable", "a:OnFirstFrame", "a:OnFrame", "a:OnFrame"}));
}

TEST_F(SceneObjectTest, ComponentOnInactiveObjectIsCreatedOnFirstActivation) {
    auto& parent = engine_.CreateObject("P");
    parent.SetActive(false);
    auto& child = parent.AddChild("C");
    AddRecorder(child, "c");
    engine_.RunFrames(1);
    // The child was never switched off itself: the inactive parent alone holds back even OnCreate.
    EXPECT_TRUE(HookLog().empty());
    parent.SetActive(true);
    engine_.RunFrames(1);
    EXPECT_EQ(HookLog(), (Log{"c:OnCreate", "c:OnEnable", "c:OnFirstFrame", "c:OnFrame"}));
    HookLog().clear();
    parent.SetActive(false);
    engine_.RunFrames(1);
    EXPECT_EQ(HookLog(), (Log{"c:OnDisable"})) << "no OnFrame while inactive";
}

TEST_F(SceneObjectTest, DisabledComponentGetsNoFrames) {
    auto& object = engine_.CreateObject("A");
    auto& r = AddRecorder(object, "a");
    r.SetEnabled(false);
    HookLog().clear();
    engine_.RunFrames(2);
    EXPECT_TRUE(HookLog().empty());
    r.SetEnabled(true);
    engine_.RunFrames(1);
    // The first frame was held back by disabling, not lost, and enabling again does not repeat
    // OnCreate.
    EXPECT_EQ(HookLog(), (Log{"a:OnEnable", "a:OnFirstFrame", "a:OnFrame"}));
}

TEST_F(SceneObjectTest, ChildPathsAndParents) {
    auto& root = engine_.CreateObject("Canvas");
    auto& menu = root.AddChild("Menu");
    auto& button = menu.AddChild("Start");
    EXPECT_EQ(root.Find("Menu/Start"), &button);
    EXPECT_EQ(root.Find("Menu/Missing"), nullptr);
    EXPECT_EQ(root.Find(""), &root);
    // A scene path starts with the root's name, while an object's Find is relative to that object.
    EXPECT_EQ(engine_.ActiveScene().Find("Canvas/Menu/Start"), &button);
    EXPECT_EQ(button.Path(), "Canvas/Menu/Start");
    EXPECT_EQ(&button.Root(), &root);

    auto& other = engine_.CreateObject("Other");
    button.SetParent(&other);
    EXPECT_EQ(button.Parent(), &other);
    EXPECT_EQ(root.Find("Menu/Start"), nullptr);
    EXPECT_EQ(other.FindChild("Start"), &button);
    button.SetParent(nullptr);
    EXPECT_EQ(engine_.ActiveScene().FindRoot("Start"), &button);
}

TEST_F(SceneObjectTest, RefsReadEmptyOnceTheTargetIsDestroyed) {
    auto& object = engine_.CreateObject("A");
    auto& child = object.AddChild("B");
    auto& recorder = AddRecorder(child, "b");
    base::Ref<engine::SceneObject> objectRef(object);
    base::Ref<engine::SceneObject> childRef(child);
    base::Ref<Recorder> componentRef(recorder);
    // A reference converted to the base type must go empty together with the one it came from.
    base::Ref<engine::Component> baseRef = componentRef;

    engine_.Destroy(object);
    EXPECT_TRUE(objectRef) << "destruction waits for the end of the frame";
    engine_.RunFrames(1);
    EXPECT_FALSE(objectRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(componentRef);
    EXPECT_FALSE(baseRef);
    EXPECT_EQ(componentRef.Get(), nullptr);
    EXPECT_EQ(HookLog().back(), "b:OnDestroy");
    EXPECT_EQ(engine_.ActiveScene().FindRoot("A"), nullptr);
}

TEST_F(SceneObjectTest, DelayedDestructionAfterExactlyOneSecondOfFrames) {
    auto& object = engine_.CreateObject("Duplicate");
    base::Ref<engine::SceneObject> ref(object);
    // These frames run before the delay starts, so the countdown must begin at Destroy. 59 frames
    // make about 0.983 s and the 60th reaches 1 s; 1/60 has no exact binary form, so rounding
    // could otherwise shift the end by a frame.
    engine_.RunFrames(5, 1.0 / 60.0);
    engine_.Destroy(object, 1.0);
    engine_.RunFrames(59);
    EXPECT_TRUE(ref) << "still there after 59 frames of 1/60 s";
    engine_.RunFrames(1);
    EXPECT_FALSE(ref) << "gone at the end of the 60th frame";
}

TEST_F(SceneObjectTest, DestroyingAComponentLeavesItsObject) {
    auto& object = engine_.CreateObject("A");
    auto& r = AddRecorder(object, "a");
    base::Ref<Recorder> ref(r);
    engine_.Destroy(r);
    engine_.RunFrames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(object.GetComponent<Recorder>(), nullptr);
    EXPECT_TRUE(object.Components().empty());
    EXPECT_EQ(engine_.LiveComponentCount(), 0u);
}

TEST_F(SceneObjectTest, FindActiveSkipsInactiveObjects) {
    auto& hidden = engine_.CreateObject("Target");
    // The hidden object is created first and has the same name, so a search that ignored activity
    // could return it.
    hidden.SetActive(false);
    auto& holder = engine_.CreateObject("Holder");
    auto& shown = holder.AddChild("Target");
    EXPECT_EQ(engine_.FindActive("Target"), &shown);
    shown.SetActive(false);
    EXPECT_EQ(engine_.FindActive("Target"), nullptr);
}

TEST_F(SceneObjectTest, DeviceNoticesReachTheComponents) {
    // Declared before the engine that holds its address, so that it is destroyed after it.
    device::HeadlessDevice device;
    engine::Engine e(engine::EngineConfig{{}, nullptr, &device});
    auto& r = AddRecorder(e.CreateObject("A"), "a");
    (void)r;
    int lowMemory = 0;
    e.onLowMemory.Add([&] { ++lowMemory; });
    e.RunFrames(1);
    HookLog().clear();
    device.MoveToBackground();
    device.LowMemory();
    device.PressBack();
    e.RunFrames(1);
    EXPECT_EQ(lowMemory, 1);
    EXPECT_TRUE(e.GetInput().BackKeyDown());
    EXPECT_EQ(HookLog().front(), "a:Pause");
    device.Resume();
    e.RunFrames(1);
    EXPECT_FALSE(e.GetInput().BackKeyDown()) << "the back key is down for one frame only";
    // Since the clear, entry 0 is the pause, entry 1 the OnFrame of that same run, and entry 2 the
    // resume, which therefore comes before its own frame's OnFrame.
    EXPECT_EQ(HookLog()[2], "a:Resume");
}

TEST_F(SceneObjectTest, TeardownRunsDestroyHooks) {
    {
        // The inner scope destroys this engine before the log is read.
        engine::Engine e(engine::EngineConfig{});
        AddRecorder(e.CreateObject("A"), "a");
        e.RunFrames(1);
        HookLog().clear();
    }
    EXPECT_EQ(HookLog(), (Log{"a:OnDisable", "a:OnDestroy"}));
}

} // namespace
