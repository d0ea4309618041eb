// Rigid bodies, colliders, triggers, collisions, casts, joints and wheel colliders, on Bullet.
//
// A collider on a child object belongs to the nearest Rigidbody above it but keeps its own object
// and tag. Callbacks (onCollisionEnter, onTriggerEnter/Stay/Exit) reach every component of both
// objects, once per pair; they run inside the fixed step, after the simulation.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/world.h"

#include <memory>
#include <vector>

namespace eng {

class Rigidbody;
class PhysicsWorld;
class TypeRegistry;

/// Registers the physics components and their structs (the module does this for the app).
void registerPhysicsTypes(TypeRegistry& r);

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
public:
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool interpolate = true;          ///< rendering poses blend between fixed steps
    bool freezeRotation = false;      ///< all three axes
    glm::bvec3 freezeRotationAxes{false};  ///< per axis (x, y, z)

    bool isKinematic() const;
    void setKinematic(bool kinematic);
    vec3 velocity() const;
    void setVelocity(const vec3& v);
    vec3 angularVelocity() const;  ///< radians per second, world axes
    void setAngularVelocity(const vec3& w);
    /// Centre of mass in the body's local space.
    vec3 centerOfMass() const;
    void setCenterOfMass(const vec3& local);
    vec3 worldCenterOfMass() const;
    vec3 pointVelocity(const vec3& worldPoint) const;
    void addForce(const vec3& force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const vec3& localForce, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const vec3& force, const vec3& worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(const vec3& torque, ForceMode mode = ForceMode::Force);
    /// Teleport (keeps velocity unless cleared).
    void setPose(const vec3& position, const quat& rotation);
    /// How many times the body was teleported: by setPose, or (not kinematic) by game code moving
    /// its object. What smooths its way after the body can jump along when this changes.
    unsigned teleports() const;
    void wakeUp();

    struct Impl;
    Impl* impl() const { return impl_.get(); }
    Rigidbody();
    ~Rigidbody() override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    std::unique_ptr<Impl> impl_;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    vec3 center{0, 0, 0};
    float friction = 0.6f;
    float bounciness = 0;

    /// The nearest Rigidbody on this object or above it, or null for a static collider.
    Rigidbody* attachedRigidbody() const;

    struct Impl;
    Impl* impl() const { return impl_.get(); }
    Collider();
    ~Collider() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

protected:
    std::unique_ptr<Impl> impl_;
};

class BoxCollider : public Collider {
public:
    vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  ///< 0 x, 1 y, 2 z
};

/// Static triangle mesh (ramps, floors); triangles in the object's local space.
class MeshCollider : public Collider {
public:
    std::vector<vec3> vertices;
    std::vector<int> indices;
};

/// What a collision callback receives, seen from the receiving side.
struct Collision {
    Collider* collider = nullptr;     ///< the other collider
    GameObject* gameObject = nullptr; ///< its object
    Rigidbody* rigidbody = nullptr;   ///< its body, or null
    vec3 relativeVelocity{0};
    vec3 point{0};
    vec3 normal{0};
};

struct RaycastHit {
    vec3 point{0};
    vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
};

struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1;
    /// Friction coefficient at a slip (piecewise: rise to the extremum, fall to the asymptote).
    float evaluate(float slip) const;
};

struct JointSpring {
    float spring = 35000;
    float damper = 4500;
    float targetPosition = 0.5f;
};

/// A wheel's contact; all zero when the wheel touches nothing.
struct WheelHit {
    Collider* collider = nullptr;
    vec3 point{0};
    vec3 normal{0};
    vec3 forwardDir{0};
    vec3 sidewaysDir{0};
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
};

/// A ray-cast suspension wheel that pushes on the Rigidbody above it.
class WheelCollider : public Collider {
public:
    float radius = 0.5f;
    float mass = 20;
    float wheelDampingRate = 0.25f;
    /// Rolling resistance as a share of the load (0.01-0.02 for tyres on concrete). It holds a
    /// standing wheel against a push smaller than that, like a brake, and slows a rolling one.
    float rollingResistance = 0;
    float suspensionDistance = 0.3f;
    float forceAppPointDistance = 0;
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1, 0.5f, 0.75f, 1};

    float motorTorque = 0;  ///< N m, positive drives forward
    float brakeTorque = 0;  ///< N m, any non-negative finite value; huge values just lock
    float steerAngle = 0;   ///< degrees about the local up axis

    float rpm() const;
    bool isGrounded() const;
    float sprungMass() const;
    /// False and an all-zero hit when airborne.
    bool getGroundHit(WheelHit& hit) const;
    /// World pose of the visible wheel (suspension travel, steer and spin).
    void getWorldPose(vec3& position, quat& rotation) const;
};

/// Joint between this object's Rigidbody and `connectedBody` (a trailer hitch).
class Joint : public Component {
public:
    Ref<Rigidbody> connectedBody;
    vec3 anchor{0};  ///< in this body's local space
    vec3 axis{0, 1, 0};
    bool useLimits = false;
    float minAngle = -90, maxAngle = 90;  ///< degrees, hinge only
    /// Ball joints with limits: degrees either way about the joint's own x, `axis` and z (for a
    /// hitch with `axis` up: pitch, yaw, roll; keep the middle one under 90). All zero keeps the
    /// older cone of half-angle max(|minAngle|, |maxAngle|).
    vec3 angularLimits{0};
    /// The two bodies collide with each other (a trailer with its cab); off for most joints.
    bool enableCollision = false;
    enum class Kind { Ball, Hinge } kind = Kind::Hinge;

    struct Impl;
    Impl* impl() const { return impl_.get(); }
    Joint();
    ~Joint() override;
    void start() override;
    void onDestroy() override;

private:
    std::unique_ptr<Impl> impl_;
};

/// The physics service; a System that steps Bullet in each fixed step.
class PhysicsWorld : public System {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    vec3 gravity{0, -9.81f, 0};

    bool raycast(const vec3& origin, const vec3& direction, RaycastHit& hit,
                 float maxDistance = 1e6f, bool hitTriggers = false) const;
    bool linecast(const vec3& from, const vec3& to, RaycastHit& hit, bool hitTriggers = false) const;
    /// A sphere of `radius` swept from `origin` along `direction`: every collider it touches within
    /// `maxDistance`, nearest first; `distance` is how far the centre went when it touched. A
    /// collider the sphere starts inside may be missed.
    std::vector<RaycastHit> sphereCastAll(const vec3& origin, float radius, const vec3& direction,
                                          float maxDistance = 1e6f, bool hitTriggers = false) const;
    /// As raycast, passing through the colliders of `ignore` (null ignores nothing): a vehicle's
    /// sensors start inside its own bumpers.
    bool raycastPast(const Rigidbody* ignore, const vec3& origin, const vec3& direction, RaycastHit& hit,
                     float maxDistance = 1e6f, bool hitTriggers = false) const;

    void fixedStep(World& world, float dt) override;
    void frameBegin(World& world) override;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
