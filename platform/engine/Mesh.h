#pragma once

#include "platform/engine/Math.h"

#include <array>
#include <optional>
#include <string_view>

namespace engine {

// A flat four-cornered mesh: positions in object space and picture coordinates (u right, v up,
// (0,0) the picture's bottom-left corner).
struct Mesh {
    struct Vertex {
        Vector3 position;
        float u = 0.0f;
        float v = 0.0f;
    };
    std::array<Vertex, 4> vertices;

    // "Quad": the unit square in the x-y plane, the picture upright (v up along +y).
    // "QuadReversed": the same square with the picture flipped top to bottom.
    static std::optional<Mesh> Builtin(std::string_view name);
};

inline std::optional<Mesh> Mesh::Builtin(std::string_view name) {
    Mesh mesh;
    if (name == "Quad") {
        mesh.vertices = {
            Vertex{{-0.5f, -0.5f, 0.0f}, 0.0f, 0.0f}, Vertex{{0.5f, -0.5f, 0.0f}, 1.0f, 0.0f},
            Vertex{{0.5f, 0.5f, 0.0f}, 1.0f, 1.0f}, Vertex{{-0.5f, 0.5f, 0.0f}, 0.0f, 1.0f}};
        return mesh;
    }
    if (name == "QuadReversed") {
        mesh.vertices = {
            Vertex{{-0.5f, -0.5f, 0.0f}, 0.0f, 1.0f}, Vertex{{0.5f, -0.5f, 0.0f}, 1.0f, 1.0f},
            Vertex{{0.5f, 0.5f, 0.0f}, 1.0f, 0.0f}, Vertex{{-0.5f, 0.5f, 0.0f}, 0.0f, 0.0f}};
        return mesh;
    }
    return std::nullopt;
}

} // namespace engine
