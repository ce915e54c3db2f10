#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/SceneCamera.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/tracking/ArSession.h"

#include <memory>
#include <string>

namespace tracking {

// The base of an AR scene's controller: it brings the camera and the image tracker up for the
// scene (the camera named by the device's camera source) and starts and stops the camera.
class ArSceneBase : public engine::ComponentOf<ArSceneBase> {
public:
    static constexpr std::string_view kTypeName = "ArSceneBase";
    static void Describe(engine::TypeBuilder<ArSceneBase>& t) {
        t.Field("arCamera", &ArSceneBase::arCamera);
        t.Field("trackingMode", &ArSceneBase::trackingMode);
    }

    // The scene camera the poses are relative to; the first camera of the scene when unset.
    base::Ref<engine::SceneCamera> arCamera;
    // The tracking option the scene opens with: "normal", "extended" or "multi".
    std::string trackingMode = "normal";

    // Starts the camera unless this component already did; the result goes to the log.
    void StartCamera();
    // Stops the camera if this component started it; the result goes to the log.
    void StopCamera();

    ArSession& Session() { return *session_; }
    engine::Matrix4 CameraWorld() const;
    // The session of the AR scene base in the active scene, or null.
    static ArSession* FindSession(engine::Engine& engine);

protected:
    void OnCreate() override;

private:
    std::unique_ptr<ArSession> session_;
    bool started_ = false;
};

} // namespace tracking
