#pragma once
// The camera maths of the desktop view: 4x4 matrices in the column-major layout OpenGL loads,
// the chase camera behind and above the ship, and the projection of a world point to the
// screen. The world is the game's: x across the track (lanes at -1, 0, 1), y up, z ahead, so
// the camera is set up for x to run to the right of the picture.
#include <optional>

#include "platform/Math.h"

namespace dl::desktop {

struct Mat4 {
    float m[16]; // column-major: m[column * 4 + row]

    [[nodiscard]] static Mat4 Identity();
    [[nodiscard]] float At(int row, int column) const { return m[column * 4 + row]; }
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 1;
};

[[nodiscard]] Vec4 Transform(const Mat4& m, Vec4 v);

// A perspective projection (vertical field of view in degrees) into OpenGL clip space.
[[nodiscard]] Mat4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
// An orthographic projection of the box [left, right] x [bottom, top] x [-zNear, -zFar].
[[nodiscard]] Mat4 Ortho(float left, float right, float bottom, float top, float zNear = -1,
                         float zFar = 1);
// The view from `eye` toward `target` in the game's world, with +x to the right of the picture
// and `up` up. eye and target must differ.
[[nodiscard]] Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up = {0, 1, 0});

struct Camera {
    Vec3 eye;
    Vec3 target;
    float fovY = 60; // degrees
    float zNear = 0.1f;
    float zFar = 200;

    [[nodiscard]] Mat4 ViewProjection(float aspect) const;
};

// Behind and well above the ship, pitched down the track so the rows behind the nearest one
// stay in sight over it; it leans a little toward the ship's side so a lane change reads as
// motion. A narrow (portrait) picture pulls the camera back until the three lanes fit across.
// `shake` offsets the eye (a hit).
[[nodiscard]] Camera ChaseCamera(float shipX, float aspect = 16.0f / 9.0f, Vec3 shake = {});

// The height (pixels from the bottom) of the horizon on a `width` x `height` picture, clamped
// to the picture: the sky is drawn only above it.
[[nodiscard]] float HorizonY(const Camera& camera, float width, float height);

// Where a world point lands on a `width` x `height` pixel picture, origin at the lower left.
// Empty when the point lies behind the camera.
[[nodiscard]] std::optional<Vec2> ProjectToScreen(const Mat4& viewProjection, Vec3 point,
                                                  float width, float height);

} // namespace dl::desktop
