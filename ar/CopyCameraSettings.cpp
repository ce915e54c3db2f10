/*
 * Finds the camera on its own object once, then copies the target camera's position and field of
 * view to it every frame. Rotation is left alone, and without a target nothing changes.
 */
#include "ar/CopyCameraSettings.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

void CopyCameraSettings::OnFirstFrame() {
    thisCamera = base::Ref<engine::SceneCamera>(Object().GetComponent<engine::SceneCamera>());
}

void CopyCameraSettings::OnFrame() {
    const engine::SceneCamera* target = cameraTarget.Get();
    if (target == nullptr) {
        return;
    }
    if (const auto* from = target->Object().GetComponent<engine::Transform>()) {
        auto* to = Object().GetComponent<engine::Transform>();
        if (to == nullptr) {
            // The copied position needs a transform to go to.
            to = &Object().AddComponent<engine::Transform>();
        }
        to->SetWorldPosition(from->Position());
    }
    if (engine::SceneCamera* own = thisCamera.Get()) {
        own->fieldOfView = target->fieldOfView;
    }
}
