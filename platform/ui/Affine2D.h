#pragma once

#include "platform/ui/Rect.h"
#include "platform/ui/Vec2.h"

#include <optional>

namespace ui {

// A 2D affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty. The framebuffer's y axis runs
// down, so a positive rotation turns clockwise on screen. Doubles keep the inverse exact
// enough that pixel-aligned images stay pixel-aligned.
struct Affine2D {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    static Affine2D Identity() { return {}; }
    static Affine2D Translation(Vec2 offset) { return {1.0, 0.0, 0.0, 1.0, offset.x, offset.y}; }
    static Affine2D Scale(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    // Clockwise on screen by the given number of degrees, around the origin.
    static Affine2D Rotation(double degrees);
    // Clockwise on screen by the given number of degrees, around a pivot point.
    static Affine2D RotationAbout(double degrees, Vec2 pivot);
    // Maps the unit square (0,0)-(1,1) onto the rectangle.
    static Affine2D FromRect(const Rect& rect) {
        return {rect.width, 0.0, 0.0, rect.height, rect.x, rect.y};
    }
    // Maps (0,0) to origin, (1,0) to xEnd and (0,1) to yEnd.
    static Affine2D FromCorners(Vec2 origin, Vec2 xEnd, Vec2 yEnd) {
        return {static_cast<double>(xEnd.x) - origin.x,
                static_cast<double>(xEnd.y) - origin.y,
                static_cast<double>(yEnd.x) - origin.x,
                static_cast<double>(yEnd.y) - origin.y,
                origin.x,
                origin.y};
    }

    Vec2 Apply(Vec2 p) const {
        return {static_cast<float>(a * p.x + c * p.y + tx),
                static_cast<float>(b * p.x + d * p.y + ty)};
    }
    double Determinant() const { return a * d - b * c; }
    // Empty when the map squashes the plane onto a line or a point.
    std::optional<Affine2D> Inverse() const;

    // The map that applies rhs first, then lhs.
    friend Affine2D operator*(const Affine2D& lhs, const Affine2D& rhs) {
        return {lhs.a * rhs.a + lhs.c * rhs.b,
                lhs.b * rhs.a + lhs.d * rhs.b,
                lhs.a * rhs.c + lhs.c * rhs.d,
                lhs.b * rhs.c + lhs.d * rhs.d,
                lhs.a * rhs.tx + lhs.c * rhs.ty + lhs.tx,
                lhs.b * rhs.tx + lhs.d * rhs.ty + lhs.ty};
    }
};

} // namespace ui
