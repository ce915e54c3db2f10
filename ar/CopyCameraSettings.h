#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/SceneCamera.h"
#include "platform/engine/TypeBuilder.h"

// Keeps a second camera where the AR camera is, with the same field of view.
class CopyCameraSettings : public engine::ComponentOf<CopyCameraSettings> {
public:
    static constexpr std::string_view kTypeName = "CopyCameraSettings";
    static void Describe(engine::TypeBuilder<CopyCameraSettings>& t) {
        t.Field("cameraTarget", &CopyCameraSettings::cameraTarget);
    }

    base::Ref<engine::SceneCamera> cameraTarget;
    base::Ref<engine::SceneCamera> thisCamera;

protected:
    void OnFirstFrame() override;
    void OnFrame() override;
};
