/*
 * Keeps a component's enabled state and forwards its changes and tasks to the engine, where tasks
 * are started with the component as their owner.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeOf.h"

namespace engine {

Component::~Component() = default;

const TypeInfo& Component::Type() const {
    return TypeOf<Component>();
}

// The owner is not checked here, so the component must already belong to an object; stopping tasks
// needs this too.
Engine& Component::GetEngine() const {
    return object_->GetEngine();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    // Stored before the engine is called, so it already sees the new state. Without an active
    // object in a scene, only this flag changes.
    enabled_ = enabled;
    if (object_ == nullptr || object_->GetScene() == nullptr || destroying_ ||
        !object_->ActiveInHierarchy()) {
        return;
    }
    // Disabling stops OnFrame, not the tasks this component started.
    if (enabled) {
        GetEngine().EnableComponent(*this);
    } else {
        GetEngine().DisableComponent(*this);
    }
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroying_ && object_ != nullptr && object_->ActiveInHierarchy();
}

TaskHandle Component::StartTask(FrameTask task) {
    if (destroying_ || object_ == nullptr || object_->GetScene() == nullptr ||
        !object_->ActiveInHierarchy()) {
        // Like its owner, a task cannot run on an inactive or dying object.
        return {};
    }
    return GetEngine().Tasks().Start(*this, std::move(task));
}

void Component::StopTask(TaskHandle handle) {
    GetEngine().Tasks().Stop(handle);
}

void Component::StopAllTasks() {
    GetEngine().Tasks().StopAll(*this);
}

} // namespace engine
