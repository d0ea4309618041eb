/*
 * Turns degrees, axes and directions into quaternions and back, and supplies the blending and
 * easing helpers. eulerToQuat multiplies three angleAxis turns and quatToEuler reads the same
 * order out of a matrix, so the two must change together. Angle easing first uses deltaAngle to
 * place the target beside the current angle, then runs the plain scalar code. Nothing is stored
 * here: smoothDamp's velocity belongs to the caller.
 */
#include "engine/core/math.h"

#include <glm/gtc/matrix_transform.hpp>

namespace eng {

quat angleAxis(float degrees, const vec3& axis) {
    float len = glm::length(axis);
    // An axis with no usable length gives the identity instead of a division by zero.
    if (len < 1e-12f) return quat(1, 0, 0, 0);
    return glm::angleAxis(degrees * kDeg2Rad, axis / len);
}

quat eulerToQuat(const vec3& d) {
    return angleAxis(d.y, {0, 1, 0}) * angleAxis(d.x, {1, 0, 0}) * angleAxis(d.z, {0, 0, 1});
}

static float wrap360(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0) a += 360.f;
    if (a >= 360.f - 1e-4f) a = 0.f;  // -0.00001 would otherwise print as 360
    return a;
}

vec3 quatToEuler(const quat& qIn) {
    // Rotation matrix of R = Ry * Rx * Rz; read the angles back from its entries.
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // glm is column-major: m[col][row].
    float sx = -m[2][1];  // element (row 1, col 2) = -sin(x)
    // Rounding can leave the entry just past 1, where asin returns NaN.
    sx = mathf::clamp(sx, -1.f, 1.f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put everything in y.
        y = std::atan2(-m[0][2], m[0][0]);
        // At x = 90 only y - z shows in the matrix, so (90, 30, 10) reads back as (90, 20, 0), the
        // same rotation.
        z = 0;
    }
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

quat lookRotation(const vec3& forwardIn, const vec3& upIn) {
    float len = glm::length(forwardIn);
    if (len < 1e-9f) return quat(1, 0, 0, 0);
    vec3 f = forwardIn / len;
    vec3 r = glm::cross(upIn, f);
    // With up parallel to forward the cross product vanishes; looking straight up swaps in kRight.
    if (glm::length(r) < 1e-6f) r = glm::cross(std::abs(f.y) < 0.99f ? kUp : kRight, f);
    r = glm::normalize(r);
    vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

namespace mathf {

float deltaAngle(float current, float target) {
    // From 350 to 10, repeat(-340) gives 20; from 10 to 350 it gives 340, which becomes -20.
    float d = repeat(target - current, 360.f);
    if (d > 180.f) d -= 360.f;
    return d;
}

float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + sign(target - current) * maxDelta;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    change = clamp(change, -maxChange, maxChange);
    // The goal moves with the clamped distance, which limits the speed; the real one stays in
    // `original` for the overshoot test.
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    if ((original - current > 0.f) == (out > original)) {
        out = original;
        velocity = dt > 0 ? (out - original) / dt : 0.f;
    }
    return out;
}

float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt,
                      float maxSpeed) {
    // From 350 to 10 the target becomes 370, so the result may leave 0 to 360.
    target = current + deltaAngle(current, target);
    return smoothDamp(current, target, velocity, smoothTime, dt, maxSpeed);
}

}  // namespace mathf

vec3 lerp(const vec3& a, const vec3& b, float t) { return a + (b - a) * mathf::clamp01(t); }
quat slerp(const quat& a, const quat& b, float t) { return glm::slerp(a, b, mathf::clamp01(t)); }
Color lerp(const Color& a, const Color& b, float t) { return a + (b - a) * mathf::clamp01(t); }

}  // namespace eng
