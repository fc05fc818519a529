#include "app/desktop/View.h"

#include <algorithm>

#include <cmath>

namespace dl::desktop {

namespace {

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Normalize(Vec3 v) {
    const float len = std::sqrt(Dot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

} // namespace

Mat4 Mat4::Identity() {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.At(row, k) * b.At(k, c);
            r.m[c * 4 + row] = sum;
        }
    return r;
}

Vec4 Transform(const Mat4& m, Vec4 v) {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m.At(row, 0) * in[0] + m.At(row, 1) * in[1] + m.At(row, 2) * in[2] +
                   m.At(row, 3) * in[3];
    return {out[0], out[1], out[2], out[3]};
}

Mat4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    const float f = 1.0f / std::tan(fovYDegrees * kDegToRad * 0.5f);
    Mat4 r{};
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zFar + zNear) / (zNear - zFar);
    r.m[11] = -1;
    r.m[14] = 2 * zFar * zNear / (zNear - zFar);
    return r;
}

Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Mat4 r = Mat4::Identity();
    r.m[0] = 2 / (right - left);
    r.m[5] = 2 / (top - bottom);
    r.m[10] = -2 / (zFar - zNear);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(zFar + zNear) / (zFar - zNear);
    return r;
}

Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up) {
    const Vec3 f = Normalize(target - eye);
    // up x forward (not forward x up): the game's world has x to the right when looking
    // along +z, the mirror of OpenGL's own convention.
    const Vec3 r = Normalize(Cross(up, f));
    const Vec3 u = Cross(f, r);
    Mat4 m = Mat4::Identity();
    const Vec3 rows[3] = {r, u, f * -1.0f};
    for (int row = 0; row < 3; ++row) {
        m.m[0 * 4 + row] = rows[row].x;
        m.m[1 * 4 + row] = rows[row].y;
        m.m[2 * 4 + row] = rows[row].z;
        m.m[3 * 4 + row] = -Dot(rows[row], eye);
    }
    return m;
}

Mat4 Camera::ViewProjection(float aspect) const {
    return Perspective(fovY, aspect, zNear, zFar) * LookAt(eye, target);
}

Camera ChaseCamera(float shipX, float aspect, Vec3 shake) {
    if (!(aspect > 0.05f) || !std::isfinite(aspect))
        aspect = 16.0f / 9.0f;
    Camera c;
    c.fovY = aspect < 1 ? 66.0f : 56.0f;
    // Far enough back that the track's width (2.3 units a side with the towers' feet) fits the
    // horizontal field of view at the ship.
    const float halfH = std::atan(std::tan(c.fovY * 0.5f * kDegToRad) * aspect);
    const float distance = std::max(4.4f, 2.3f / std::tan(halfH));
    constexpr float kPitch = 27.0f * kDegToRad;
    c.eye = {shipX * 0.3f + shake.x, 0.1f + distance * std::sin(kPitch) + shake.y,
             -distance * std::cos(kPitch)};
    c.target = {shipX * 0.12f + shake.x * 0.5f, 0.0f, 7.0f};
    // The nearest thing in sight (the track under the bottom edge) is some 2 units away: a near
    // plane at half a unit leaves a 16-bit depth buffer its precision out to the fog.
    c.zNear = 0.5f;
    c.zFar = 120;
    return c;
}

float HorizonY(const Camera& camera, float width, float height) {
    const Vec3 far{camera.eye.x, 0, camera.eye.z + 1000};
    const auto at = ProjectToScreen(camera.ViewProjection(width / height), far, width, height);
    return at ? Clamp(at->y, 0.0f, height) : height;
}

std::optional<Vec2> ProjectToScreen(const Mat4& viewProjection, Vec3 point, float width,
                                    float height) {
    const Vec4 clip = Transform(viewProjection, {point.x, point.y, point.z, 1});
    if (!(clip.w > 1e-6f))
        return std::nullopt;
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    return Vec2{(nx * 0.5f + 0.5f) * width, (ny * 0.5f + 0.5f) * height};
}

} // namespace dl::desktop
