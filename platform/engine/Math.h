/*
 * Vector, quaternion and matrix arithmetic for placing objects in space. Euler angles become a
 * quaternion, Compose turns that with a position and scale into a matrix, and matrix products
 * chain such transforms. Translation, Rotation and Scale take a matrix apart again; Rotation and
 * InverseAffine both build on Scale, so they share its assumption that the 3x3 columns are
 * perpendicular.
 */
#pragma once

#include <array>
#include <cmath>
#include <numbers>

namespace engine {

// A point or direction in 3D space.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    template <class Builder> static void DescribeStruct(Builder& s) {
        s.Member("x", &Vector3::x);
        s.Member("y", &Vector3::y);
        s.Member("z", &Vector3::z);
    }
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Compares exactly, with no tolerance, so results of rounded arithmetic may differ where they
    // look equal.
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// A rotation, as x, y, z, w.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    template <class Builder> static void DescribeStruct(Builder& s) {
        s.Member("x", &Quaternion::x);
        s.Member("y", &Quaternion::y);
        s.Member("z", &Quaternion::z);
        s.Member("w", &Quaternion::w);
    }

    // Rotations about z, then x, then y, in degrees (the order a scene designer reads them).
    static Quaternion FromEulerDegrees(float xDeg, float yDeg, float zDeg) {
        // Degrees to half radians in one factor: 90 degrees gives about 0.785, whose sine and
        // cosine are both about 0.707.
        constexpr float toRad = std::numbers::pi_v<float> / 360.0f; // half angles
        const float cx = std::cos(xDeg * toRad), sx = std::sin(xDeg * toRad);
        const float cy = std::cos(yDeg * toRad), sy = std::sin(yDeg * toRad);
        const float cz = std::cos(zDeg * toRad), sz = std::sin(zDeg * toRad);
        const Quaternion qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
        // The rightmost factor acts first, so this order gives z, then x, then y.
        return qy * qx * qz;
    }
    // The order of the operands matters: a * b rotates by b first, then by a.
    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    Quaternion Normalized() const {
        const float n = std::sqrt(x * x + y * y + z * z + w * w);
        // A zero quaternion has no direction to keep and becomes the identity instead of dividing
        // by zero.
        return n > 0.0f ? Quaternion{x / n, y / n, z / n, w / n} : Quaternion{};
    }
};

// A row-major 4x4 transform acting on column vectors: p' = M p.
struct Matrix4 {
    // Starts as the identity. The translation sits at indexes 3, 7 and 11, the last column of the
    // first three rows.
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Row and column must be 0 to 3, as nothing checks them; (1, 3) is index 7.
    float& operator()(int row, int col) { return m[static_cast<std::size_t>(row * 4 + col)]; }
    float operator()(int row, int col) const { return m[static_cast<std::size_t>(row * 4 + col)]; }

    static Matrix4 Identity() { return {}; }
    static Matrix4 FromArray(const std::array<float, 16>& values) { return {values}; }
    // Translation, rotation and scale, applied scale first.
    static Matrix4 Compose(Vector3 position, Quaternion rotation, Vector3 scale) {
        // The products below give a pure rotation only for a unit quaternion; any other length
        // would leak into the scale.
        const Quaternion q = rotation.Normalized();
        const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        Matrix4 r;
        // Each column is multiplied by one scale component, which is what makes the scale act
        // before the rotation.
        r.m = {(1 - 2 * (yy + zz)) * scale.x,
               2 * (xy - wz) * scale.y,
               2 * (xz + wy) * scale.z,
               position.x,
               2 * (xy + wz) * scale.x,
               (1 - 2 * (xx + zz)) * scale.y,
               2 * (yz - wx) * scale.z,
               position.y,
               2 * (xz - wy) * scale.x,
               2 * (yz + wx) * scale.y,
               (1 - 2 * (xx + yy)) * scale.z,
               position.z,
               0,
               0,
               0,
               1};
        return r;
    }
    // The product applies b first, then a, so a parent's matrix goes on the left of its child's.
    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
        Matrix4 r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    sum += a(i, k) * b(k, j);
                }
                r(i, j) = sum;
            }
        }
        return r;
    }
    // Takes the point's fourth coordinate as 1, so translation counts, and ignores the bottom row:
    // there is no perspective divide.
    Vector3 TransformPoint(Vector3 p) const {
        const auto& a = *this;
        return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
                a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
                a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
    }
    Vector3 Translation() const { return {m[3], m[7], m[11]}; }
    // The inverse of a transform made of rotation, uniform or axis scale and translation.
    Matrix4 InverseAffine() const;
    // The rotation of a transform whose 3x3 part is a rotation times a scale.
    Quaternion Rotation() const;
    Vector3 Scale() const;
};

// The lengths of the three columns, so a sign is lost: a matrix composed with scale (-2, 1, 1)
// reads back as (2, 1, 1).
inline Vector3 Matrix4::Scale() const {
    const auto column = [this](int c) {
        return std::sqrt((*this)(0, c) * (*this)(0, c) + (*this)(1, c) * (*this)(1, c) +
                         (*this)(2, c) * (*this)(2, c));
    };
    return {column(0), column(1), column(2)};
}

inline Quaternion Matrix4::Rotation() const {
    const Vector3 s = Scale();
    // Reads the matrix with the scale divided out; a column of zero length yields zeros rather
    // than a division by zero.
    const auto r = [&](int i, int j) {
        const float sj = j == 0 ? s.x : (j == 1 ? s.y : s.z);
        return sj > 0.0f ? (*this)(i, j) / sj : 0.0f;
    };
    Quaternion q;
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    // Each branch divides by t, four times one quaternion component, and the tests pick a
    // component that is not near zero. The identity has trace 3, so t is 4 and w is 1. A half turn
    // about x has diagonal 1, -1, -1 and trace -1, so the second branch runs with t 4 and x 1.
    if (trace > 0.0f) {
        const float t = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(r(2, 1) - r(1, 2)) / t, (r(0, 2) - r(2, 0)) / t, (r(1, 0) - r(0, 1)) / t, 0.25f * t};
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const float t = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
        q = {0.25f * t, (r(0, 1) + r(1, 0)) / t, (r(0, 2) + r(2, 0)) / t, (r(2, 1) - r(1, 2)) / t};
    } else if (r(1, 1) > r(2, 2)) {
        const float t = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
        q = {(r(0, 1) + r(1, 0)) / t, 0.25f * t, (r(1, 2) + r(2, 1)) / t, (r(0, 2) - r(2, 0)) / t};
    } else {
        const float t = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
        q = {(r(0, 2) + r(2, 0)) / t, (r(1, 2) + r(2, 1)) / t, 0.25f * t, (r(1, 0) - r(0, 1)) / t};
    }
    return q.Normalized();
}

inline Matrix4 Matrix4::InverseAffine() const {
    // Columns of the 3x3 part are axis * scale; the inverse is (axis / scale) as rows.
    const Vector3 s = Scale();
    // Squared because the column already holds the scale once: a column (0, 2, 0) times 1/4 gives
    // the row (0, 0.5, 0). An axis of zero scale gets a zero row, so the result is then no true
    // inverse.
    const float inv[3] = {s.x > 0 ? 1.0f / (s.x * s.x) : 0.0f, s.y > 0 ? 1.0f / (s.y * s.y) : 0.0f,
                          s.z > 0 ? 1.0f / (s.z * s.z) : 0.0f};
    Matrix4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r(i, j) = (*this)(j, i) * inv[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Needs the finished 3x3 part, since the offset is undone in the inverse's own axes: scale
        // 2 with x offset 6 gives -(0.5 * 6) = -3.
        r(i, 3) = -(r(i, 0) * (*this)(0, 3) + r(i, 1) * (*this)(1, 3) + r(i, 2) * (*this)(2, 3));
    }
    return r;
}

} // namespace engine
