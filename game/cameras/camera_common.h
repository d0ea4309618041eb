// Small helpers shared by the camera components: the vehicle look-up, angle and rotation
// arithmetic, the graphics-quality switch and safe access to the input service.
#pragma once

#include "engine/core/math.h"

namespace eng {
class Camera;
class GameObject;
class Input;
class PhysicsWorld;
class World;
}  // namespace eng

namespace game::cam {

/// The vehicle every camera frames: the active object tagged "Player", or null.
eng::GameObject* findVehicle(eng::World& world);

/// Brings an angle below -360 or above 360 back by one turn, then clamps it to min..max.
float clampAngle(float angle, float min, float max);

/// Normalised linear blend of two rotations along the shorter arc, t clamped to 0..1.
eng::quat nlerp(const eng::quat& a, const eng::quat& b, float t);
/// Rotation equality that treats nearly equal rotations (and q, -q) as equal.
bool sameRotation(const eng::quat& a, const eng::quat& b);
/// Degrees between two directions, 0..180.
float angleBetween(const eng::vec3& a, const eng::vec3& b);

/// The saved "Graphics" choice on one camera object: 0 switches its post effect off, 1 on,
/// anything else leaves it as it is. Objects without a post effect are left alone.
void applyGraphics(eng::GameObject& cameraObject, int graphics);

/// Keeps physics from turning a camera that carries a rigid body.
void freezeRotation(eng::GameObject& go);

/// Whether `go` is `root` or lies under it.
bool inTree(const eng::GameObject* go, const eng::GameObject* root);

/// Distance from `from` to the first collider on the way to `to` that belongs neither to
/// `ignoreA`'s tree nor to `ignoreB`'s (the vehicle itself, the camera itself), nor, when given,
/// to what `seenBy` cuts away (it does not draw it); false when clear.
bool firstObstacle(const eng::PhysicsWorld& physics, const eng::vec3& from, const eng::vec3& to,
                   const eng::GameObject* ignoreA, const eng::GameObject* ignoreB, float& distance,
                   const eng::Camera* seenBy = nullptr);

/// The world's input, or an idle one (no keys, no touches) when none is installed.
const eng::Input& inputOf(eng::World& world);

}  // namespace game::cam
