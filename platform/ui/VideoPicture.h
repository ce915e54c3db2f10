#pragma once

namespace engine {
class SceneObject;
}

namespace ui {

// Hands a 3D plane's mesh renderer the picture of the video player on the same object: the
// video-texture player while it is enabled, else the engine's video player while that is.
void AttachVideoPicture(engine::SceneObject& object);

} // namespace ui
