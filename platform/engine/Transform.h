#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/TypeBuilder.h"

namespace engine {

// Where a scene object sits in 3D space, relative to the transform of its nearest ancestor that
// has one. Lengths are metres; the camera looks along +z with +y down the picture.
class Transform : public ComponentOf<Transform> {
public:
    static constexpr std::string_view kTypeName = "Transform";
    static void Describe(TypeBuilder<Transform>& t) {
        t.Field("localPosition", &Transform::localPosition);
        t.Field("localRotation", &Transform::localRotation);
        t.Field("localScale", &Transform::localScale);
    }

    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale{1.0f, 1.0f, 1.0f};

    void SetLocalEulerAngles(float xDeg, float yDeg, float zDeg) {
        localRotation = Quaternion::FromEulerDegrees(xDeg, yDeg, zDeg);
    }
    Matrix4 LocalMatrix() const {
        return Matrix4::Compose(localPosition, localRotation, localScale);
    }
    Matrix4 WorldMatrix() const;
    Vector3 Position() const { return WorldMatrix().Translation(); }
    Quaternion Rotation() const { return WorldMatrix().Rotation(); }
    // Places, turns and sizes the object in world space.
    void SetWorldMatrix(const Matrix4& world);
    // Places the object in world space, keeping its local scale.
    void SetWorldPose(Vector3 position, Quaternion rotation);
    void SetWorldPosition(Vector3 position) { SetWorldPose(position, Rotation()); }

    // The nearest ancestor's transform; null at the top.
    Transform* ParentTransform() const;
};

} // namespace engine
