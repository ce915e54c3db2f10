/*
 * Works out rotations and inverses of affine maps. Rotation takes its sine and cosine from SinCos,
 * and RotationAbout places it between two translations.
 */
#include "platform/ui/Affine2D.h"

#include <cmath>
#include <numbers>

namespace ui {

namespace {

// Quarter turns are snapped so that a 90-degree rotation maps pixels onto pixels exactly.
void SinCos(double degrees, double& s, double& co) {
    const double turns = degrees / 90.0;
    const double nearest = std::round(turns);
    if (std::abs(turns - nearest) < 1e-12) {
        // The second remainder brings negative turns into 0..3: -90 degrees gives -1, then 3, so
        // the sine is -1 and the cosine 0.
        const long quarter = ((static_cast<long>(nearest) % 4) + 4) % 4;
        constexpr double kSin[] = {0.0, 1.0, 0.0, -1.0};
        constexpr double kCos[] = {1.0, 0.0, -1.0, 0.0};
        s = kSin[quarter];
        co = kCos[quarter];
        return;
    }
    const double radians = degrees * std::numbers::pi / 180.0;
    s = std::sin(radians);
    co = std::cos(radians);
}

} // namespace

Affine2D Affine2D::Rotation(double degrees) {
    double s = 0.0;
    double co = 1.0;
    SinCos(degrees, s, co);
    return {co, s, -s, co, 0.0, 0.0};
}

Affine2D Affine2D::RotationAbout(double degrees, Vec2 pivot) {
    // The rightmost factor applies first: the pivot moves to the origin, the plane turns, then the
    // pivot moves back.
    return Translation(pivot) * Rotation(degrees) * Translation({-pivot.x, -pivot.y});
}

std::optional<Affine2D> Affine2D::Inverse() const {
    const double det = Determinant();
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return std::nullopt;
    }
    const double inv = 1.0 / det;
    Affine2D r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    // Uses the inverted linear part set above, since undoing p' = M*p + t gives an offset of
    // -(M^-1 * t).
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

} // namespace ui
