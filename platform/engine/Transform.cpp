/*
 * Converts between a transform's local fields and world space by walking up the scene objects.
 * World matrices are rebuilt on each call by recursing through the ancestors, with nothing cached,
 * so a changed local field shows at once.
 */
#include "platform/engine/Transform.h"

#include "platform/engine/SceneObject.h"

namespace engine {

Transform* Transform::ParentTransform() const {
    for (SceneObject* up = Object().Parent(); up != nullptr; up = up->Parent()) {
        if (auto* t = up->GetComponent<Transform>()) {
            return t;
        }
    }
    return nullptr;
}

Matrix4 Transform::WorldMatrix() const {
    const Transform* parent = ParentTransform();
    return parent != nullptr ? parent->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

void Transform::SetWorldMatrix(const Matrix4& world) {
    const Transform* parent = ParentTransform();
    // Since world = parent * local, the parent's inverse goes on the left. Under an unturned,
    // unscaled parent at x = 10, world x = 12 becomes local x = 2.
    const Matrix4 local = parent != nullptr ? parent->WorldMatrix().InverseAffine() * world : world;
    localPosition = local.Translation();
    localRotation = local.Rotation();
    localScale = local.Scale();
}

void Transform::SetWorldPose(Vector3 position, Quaternion rotation) {
    // Unit scale only completes the matrix; the local scale that results is dropped, so localScale
    // stays untouched.
    const Matrix4 world = Matrix4::Compose(position, rotation, {1.0f, 1.0f, 1.0f});
    const Transform* parent = ParentTransform();
    const Matrix4 local = parent != nullptr ? parent->WorldMatrix().InverseAffine() * world : world;
    localPosition = local.Translation();
    localRotation = local.Rotation();
}

} // namespace engine
