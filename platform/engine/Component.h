#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/TaskHandle.h"
#include "platform/engine/TypeInfo.h"

#include <string>
#include <string_view>

namespace engine {

class Engine;
class SceneObject;

// Behaviour attached to a scene object. The engine calls the hooks:
//   OnCreate      once, when added to an object that is active (else on its first activation)
//   OnEnable      whenever it becomes enabled in an active object; OnDisable the reverse
//   OnFirstFrame  once, before its first OnFrame
//   OnFrame       every frame while enabled in an active object
//   OnAppPause    when the app goes to the background (true) or comes back (false)
//   OnDestroy     once, when it or its object is destroyed
// Types derive through ComponentOf<Self, Base> to be known by name (see TypeBuilder.h).
class Component : public base::Trackable {
public:
    static constexpr std::string_view kTypeName = "Component";

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() override;

    virtual const TypeInfo& Type() const;

    SceneObject& Object() const { return *object_; }
    Engine& GetEngine() const;

    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Runs the task at once up to its first wait; the task ends with this component.
    TaskHandle StartTask(FrameTask task);
    void StopTask(TaskHandle handle);
    void StopAllTasks();

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnAppPause(bool /*paused*/) {}
    virtual void OnDestroy() {}

private:
    friend class SceneObject;
    friend class Engine;
    friend class TaskScheduler;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;        // OnCreate has run
    bool enableNotified_ = false; // OnEnable ran last, not OnDisable
    bool firstFrameDone_ = false;
    bool destroying_ = false;
    int liveIndex_ = -1;   // place in the engine's frame list while enabled
    int runningTasks_ = 0; // lets teardown skip the task scan
};

} // namespace engine
