#include "platform/tracking/ImageTarget.h"

#include "platform/engine/Collider.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace tracking {

namespace {

void SetDrawn(engine::SceneObject& object, bool on) {
    for (engine::Renderer* r : object.GetComponents<engine::Renderer>()) {
        r->SetEnabled(on);
    }
    for (engine::Collider* c : object.GetComponents<engine::Collider>()) {
        c->SetEnabled(on);
    }
    for (const auto& child : object.Children()) {
        SetDrawn(*child, on);
    }
}

} // namespace

void ImageTarget::TrackFail() {
    SetDrawn(Object(), false);
}

void ImageTarget::TrackSuccess(int id, const std::string& /*name*/, const engine::Matrix4& pose) {
    lastId_ = id;
    SetDrawn(Object(), true);
    auto* transform = Object().GetComponent<engine::Transform>();
    if (transform == nullptr) {
        transform = &Object().AddComponent<engine::Transform>();
    }
    // The pose carries the printed plate's width as its scale, so a plane of one unit covers
    // the plate whatever size the tracker data was made for.
    transform->SetWorldMatrix(pose);
}

} // namespace tracking
