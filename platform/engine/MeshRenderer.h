#pragma once

#include "platform/engine/Renderer.h"
#include "platform/media/Image.h"

#include <functional>
#include <memory>

namespace engine {

// Draws the object's mesh with a picture: the one a player on the object hands it every
// frame, or a flat colour when there is none yet.
class MeshRenderer : public ComponentOf<MeshRenderer, Renderer> {
public:
    static constexpr std::string_view kTypeName = "MeshRenderer";
    static void Describe(TypeBuilder<MeshRenderer>& t) {
        t.Field("opacity", &MeshRenderer::opacity);
    }

    float opacity = 1.0f;
    // The picture to draw now; set by the component that produces it.
    std::function<std::shared_ptr<const media::Image>()> picture;
};

} // namespace engine
