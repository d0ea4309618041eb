// Cameras that follow the vehicle by themselves: the chase camera (SmoothFollow), which also
// applies the saved screen size and reloads the level once on entry; a simpler trailing camera
// (SmoothFollow2); an offset follower (CameraFollow); and a pivot turned by two keys (CameraOrbit).
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace eng {
class Rigidbody;
class World;
class TypeRegistry;
}  // namespace eng

namespace game {

/// The chase camera: swings in behind the vehicle, the faster the faster it drives. Set down
/// somewhere else (a teleport of its body), the vehicle takes the camera straight behind it.
class SmoothFollow : public eng::Component {
public:
    /// The last SmoothFollow that started.
    static eng::Ref<SmoothFollow> instance;

    eng::Ref<eng::GameObject> target;  ///< the vehicle, found at start
    float distance = 10;               ///< metres behind the vehicle
    float height = 5;                  ///< metres above the offset point
    float heightDamping = 2;           ///< height blend rate, per second
    float rotationDamping = 3;         ///< heading blend rate; recomputed from the speed every frame
    eng::vec3 offset{0, 0, 0};         ///< from the vehicle's origin, turned with its heading
    eng::Ref<eng::Rigidbody> CarRigidBody;
    eng::quat startingRotation{1, 0, 0, 0};
    float speed = 10;                  ///< rate of Rotate, per second

    void start() override;
    void update() override;
    /// Turns the camera about the vertical by `rotationAmount` degrees from startingRotation.
    void Rotate(float rotationAmount);

    /// Heading follow rate for a vehicle speed: 0 at rest, 3 from 40/3 m/s up.
    static float headingRate(float metresPerSecond);
    /// Window size for a saved "Resolution" value; false when the value names none.
    static bool resolutionSize(int saved, int& width, int& height);

private:
    eng::Routine startUp();
    /// The scene about to be replaced draws nothing in its last frame.
    static void hideUntilReloaded(eng::World& w);
    eng::Routine rotateTo(float rotationAmount);
    unsigned teleports_ = 0;  // of the vehicle's body, as last seen
};

/// A camera that trails the vehicle at a fixed height and distance in its own space.
class SmoothFollow2 : public eng::Component {
public:
    eng::Ref<eng::GameObject> target;
    float distance = 3;
    float height = 3;
    float damping = 5;
    bool smoothRotation = true;
    bool followBehind = true;
    float rotationDamping = 10;

    void start() override;
    void update() override;
};

/// Glides after `player` at a fixed world offset; the rotation is left alone.
class CameraFollow : public eng::Component {
public:
    eng::Ref<eng::GameObject> player;
    float smoothSpeed = 0.125f;
    eng::vec3 offset{0, 0, 0};
    eng::vec3 velocity{0, 0, 0};  ///< smoothing state carried between frames

    void lateUpdate() override;
};

/// Turns the camera about the vertical line through `cameraJig` while E or Q is held.
class CameraOrbit : public eng::Component {
public:
    eng::Ref<eng::GameObject> cameraJig;
    float rotateSpeed = 0;  ///< degrees per second

    void lateUpdate() override;
};

/// Critically damped spring of a point towards a target; `velocity` carries the state.
eng::vec3 smoothDamp(const eng::vec3& current, const eng::vec3& target, eng::vec3& velocity,
                     float smoothTime, float deltaTime);

void registerFollowCameraTypes(eng::TypeRegistry& r);

}  // namespace game
