#pragma once

namespace ui {

// A point or offset in framebuffer pixels; x runs right, y runs down.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend Vec2 operator+(Vec2 p, Vec2 q) { return {p.x + q.x, p.y + q.y}; }
    friend Vec2 operator-(Vec2 p, Vec2 q) { return {p.x - q.x, p.y - q.y}; }
    friend Vec2 operator*(Vec2 p, float s) { return {p.x * s, p.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

} // namespace ui
