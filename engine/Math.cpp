#include "platform/Math.h"

namespace dl {

Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

namespace {
Quat AxisAngle(float ax, float ay, float az, float degrees) {
    const float h = degrees * kDegToRad * 0.5f;
    const float s = std::sin(h);
    return {ax * s, ay * s, az * s, std::cos(h)};
}
} // namespace

float WrapDegrees(float degrees) {
    // Inside one turn the remainder is the angle itself, exactly: no division needed.
    float r = degrees > -360.0f && degrees < 360.0f ? degrees : std::fmod(degrees, 360.0f);
    if (r < 0)
        r += 360.0f;
    if (r >= 360.0f - 1e-4f)
        r = 0;
    return r;
}

Quat Quat::FromEuler(Vec3 d) {
    // Applied to a vector: first z, then x, then y (q = y * x * z). An axis turned by 0 is the
    // identity and is left out of the product: most objects turn about one axis or none, and
    // the result is the same (up to the sign of a zero component).
    Quat q = d.y != 0 ? AxisAngle(0, 1, 0, d.y) : Quat{};
    if (d.x != 0)
        q = q * AxisAngle(1, 0, 0, d.x);
    if (d.z != 0)
        q = q * AxisAngle(0, 0, 1, d.z);
    return q;
}

Vec3 Quat::ToEuler() const {
    // Inverse of FromEuler for the y * x * z order.
    const float sinX = 2.0f * (w * x - y * z);
    float ex, ey, ez;
    if (std::fabs(sinX) >= 0.99999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(2.0f * (w * y - x * z), 1.0f - 2.0f * (y * y + z * z)) / kDegToRad;
        ez = 0;
    } else {
        ex = std::asin(sinX) / kDegToRad;
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) / kDegToRad;
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) / kDegToRad;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

Vec3 Quat::Rotate(Vec3 v) const {
    // v' = q v q*, expanded.
    const float tx = 2.0f * (y * v.z - z * v.y);
    const float ty = 2.0f * (z * v.x - x * v.z);
    const float tz = 2.0f * (x * v.y - y * v.x);
    return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz),
            v.z + w * tz + (x * ty - y * tx)};
}

} // namespace dl
