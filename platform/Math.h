#pragma once
// Small value types for positions, rotations, colours and rectangles. Angles are in degrees.
#include <algorithm>
#include <cmath>

namespace dl {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
    Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    [[nodiscard]] static Vec3 One() { return {1, 1, 1}; }
};

// A rotation. Euler angles follow the order z, then x, then y (roll, pitch, yaw), in degrees.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    [[nodiscard]] static Quat FromEuler(Vec3 degrees);
    [[nodiscard]] Vec3 ToEuler() const; // each angle in [0, 360)
    [[nodiscard]] Vec3 Rotate(Vec3 v) const;
    [[nodiscard]] Quat Inverse() const { return {-x, -y, -z, w}; }
    friend Quat operator*(Quat a, Quat b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color a, Color b) = default;
};

// An axis-aligned rectangle in screen pixels: x, y is the lower-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] bool Contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    friend bool operator==(Rect a, Rect b) = default;
};

inline constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Small and on every frame's path (the banking ship, the turning rows): defined here so they
// inline where they are used.
namespace detail {
inline Quat AxisAngle(float ax, float ay, float az, float degrees) {
    const float h = degrees * kDegToRad * 0.5f;
    const float s = std::sin(h);
    return {ax * s, ay * s, az * s, std::cos(h)};
}
} // namespace detail

inline Quat Quat::FromEuler(Vec3 d) {
    // Applied to a vector: first z, then x, then y (q = y * x * z). An axis turned by 0 is the
    // identity and is left out of the product: most objects turn about one axis or none, and
    // the result is the same (up to the sign of a zero component).
    Quat q = d.y != 0 ? detail::AxisAngle(0, 1, 0, d.y) : Quat{};
    if (d.x != 0)
        q = q * detail::AxisAngle(1, 0, 0, d.x);
    if (d.z != 0)
        q = q * detail::AxisAngle(0, 0, 1, d.z);
    return q;
}

inline Vec3 Quat::Rotate(Vec3 v) const {
    // v' = q v q*, expanded.
    const float tx = 2.0f * (y * v.z - z * v.y);
    const float ty = 2.0f * (z * v.x - x * v.z);
    const float tz = 2.0f * (x * v.y - y * v.x);
    return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz),
            v.z + w * tz + (x * ty - y * tx)};
}

// The angle in [0, 360) degrees; within 1e-4 below a full turn reads as 0.
[[nodiscard]] inline float WrapDegrees(float degrees) {
    // Inside one turn the remainder is the angle itself, exactly: no division needed.
    float r = degrees > -360.0f && degrees < 360.0f ? degrees : std::fmod(degrees, 360.0f);
    if (r < 0)
        r += 360.0f;
    if (r >= 360.0f - 1e-4f)
        r = 0;
    return r;
}

[[nodiscard]] inline float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}
[[nodiscard]] inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// Linear blend with t clamped to [0, 1].
[[nodiscard]] inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

} // namespace dl
