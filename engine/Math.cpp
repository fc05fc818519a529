/*
 * Turns a quaternion into Euler angles in degrees.
 */
#include "platform/Math.h"

namespace dl {

Vec3 Quat::ToEuler() const {
    // Inverse of FromEuler for the y * x * z order.
    const float sinX = 2.0f * (w * x - y * z);
    float ex, ey, ez;
    // Within about 0.26 degrees of straight up or down, yaw and roll turn about the same axis, so
    // yaw takes the whole turn and roll is zero.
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

} // namespace dl
