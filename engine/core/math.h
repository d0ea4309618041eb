// Maths shared by every layer: GLM types plus the handful of game helpers the components use.
//
// Axes: +X right, +Y up, +Z forward. A positive turn about +Y takes forward towards right
// (clockwise seen from above). Euler angles are in degrees and apply Z, then X, then Y, so a
// heading is simply the Y angle. The renderer maps this onto OpenGL's view space.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace eng {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;
using glm::mat4;

/// Linear RGBA, each 0 to 1.
using Color = glm::vec4;

namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color red{1, 0, 0, 1};
inline constexpr Color green{0, 1, 0, 1};
inline constexpr Color clear{0, 0, 0, 0};
}  // namespace colors

inline constexpr vec3 kUp{0, 1, 0};
inline constexpr vec3 kForward{0, 0, 1};
inline constexpr vec3 kRight{1, 0, 0};
inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

/// Rotation from Euler angles in degrees (Z, then X, then Y).
quat eulerToQuat(const vec3& degrees);
/// Euler angles in degrees, each in [0, 360), of a rotation; inverse of eulerToQuat.
vec3 quatToEuler(const quat& q);
/// Rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
quat lookRotation(const vec3& forward, const vec3& up = kUp);
/// Rotation of `degrees` about `axis` (need not be normalised).
quat angleAxis(float degrees, const vec3& axis);

namespace mathf {
inline float clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline float clamp01(float v) { return clamp(v, 0.f, 1.f); }
/// Blend clamped to [a, b].
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
/// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float inverseLerp(float a, float b, float v) {
    return a != b ? clamp01((v - a) / (b - a)) : 0.f;
}
inline float repeat(float t, float length) {
    return clamp(t - std::floor(t / length) * length, 0.f, length);
}
/// Shortest signed difference between two angles in degrees, in (-180, 180].
float deltaAngle(float current, float target);
float lerpAngle(float a, float b, float t);
float moveTowards(float current, float target, float maxDelta);
/// Critically damped spring towards target; `velocity` carries state between calls.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
float smoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float deltaTime, float maxSpeed = INFINITY);
inline float sign(float v) { return v >= 0.f ? 1.f : -1.f; }
}  // namespace mathf

vec3 lerp(const vec3& a, const vec3& b, float t);
quat slerp(const quat& a, const quat& b, float t);
Color lerp(const Color& a, const Color& b, float t);

}  // namespace eng
