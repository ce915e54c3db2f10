#pragma once

#include "platform/engine/TypeBuilder.h"

namespace engine {

// A viewpoint of the 3D scene: the object's transform places it, looking along its +z.
class SceneCamera : public ComponentOf<SceneCamera> {
public:
    static constexpr std::string_view kTypeName = "Camera";
    static void Describe(TypeBuilder<SceneCamera>& t) {
        t.Field("fieldOfView", &SceneCamera::fieldOfView);
    }

    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
};

} // namespace engine
