/*
 * Ties an AR scene to the device's camera through one session that the component owns. OnCreate
 * opens the camera and builds the session, which StartCamera and StopCamera dereference unchecked,
 * so it must run before them. CameraWorld gives the transform that places camera-relative poses in
 * the world, and FindSession reaches the session through the engine.
 */
#include "platform/tracking/ArSceneBase.h"

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"
#include "platform/tracking/CameraFactory.h"

namespace tracking {

void ArSceneBase::OnCreate() {
    std::string error;
    std::unique_ptr<Camera> camera = OpenCamera(GetEngine().GetDevice().CameraSource(), error);
    if (!camera) {
        engine::Console::Error("AR camera: " + error);
    }
    // Built even when the camera failed to open, so the session exists either way; StartCamera
    // then logs false.
    session_ = std::make_unique<ArSession>(std::move(camera));
    // Auto keeps the choice the session made from the camera's own preference.
    if (const device::TrackingThread where = GetEngine().GetDevice().GetTrackingThread();
        where != device::TrackingThread::Auto) {
        session_->SetTrackingThread(where == device::TrackingThread::On);
    }
    if (trackingMode == "extended") {
        session_->SetTrackingMode(TrackingMode::Extended);
    } else if (trackingMode == "multi") {
        session_->SetTrackingMode(TrackingMode::MultiTarget);
    } else if (trackingMode != "normal") {
        engine::Console::Warning("AR scene: unknown tracking mode '" + trackingMode +
                                 "', using normal");
    }
}

void ArSceneBase::StartCamera() {
    if (started_) {
        return;
    }
    const bool ok = session_->StartCamera();
    engine::Console::Log(std::string("StartCamera: ") + (ok ? "true" : "false"));
    started_ = true;
}

void ArSceneBase::StopCamera() {
    if (!started_) {
        return;
    }
    const bool ok = session_->StopCamera();
    engine::Console::Log(std::string("StopCamera: ") + (ok ? "true" : "false"));
    started_ = false;
}

engine::Matrix4 ArSceneBase::CameraWorld() const {
    const engine::SceneCamera* camera = arCamera.Get();
    if (camera == nullptr) {
        camera = GetEngine().FindFirst<engine::SceneCamera>();
    }
    const auto* transform =
        camera != nullptr ? camera->Object().GetComponent<engine::Transform>() : nullptr;
    // With no camera, or no Transform on its object, identity leaves poses in camera space.
    return transform != nullptr ? transform->WorldMatrix() : engine::Matrix4::Identity();
}

ArSession* ArSceneBase::FindSession(engine::Engine& engine) {
    auto* base = engine.FindFirst<ArSceneBase>();
    // Null also while the component exists but OnCreate has not yet built its session.
    return base != nullptr && base->session_ ? base->session_.get() : nullptr;
}

} // namespace tracking
