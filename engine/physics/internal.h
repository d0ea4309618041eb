// Bookkeeping shared by the physics sources: what each component owns in Bullet.
#pragma once

#include "engine/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace eng::phys {

inline btVector3 toBt(const vec3& v) { return btVector3(v.x, v.y, v.z); }
inline vec3 toGl(const btVector3& v) { return vec3(v.x(), v.y(), v.z()); }
inline btQuaternion toBt(const quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline quat toGl(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform toBt(const vec3& p, const quat& q) { return btTransform(toBt(q), toBt(p)); }

/// A finite value, or `fallback` (NaN and infinity never reach Bullet).
inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

struct Rec {
    bool isBody = false;
    bool dead = false;
};

struct BodyRec;

/// One collider's presence in Bullet: a child of a body's compound, or its own static / trigger object.
struct ColliderRec : Rec {
    enum class Kind { Child, Static, Trigger } kind = Kind::Static;
    Collider* collider = nullptr;
    std::uint64_t serial = 0;
    BodyRec* body = nullptr;                 // owning body (children and body-borne triggers)
    std::unique_ptr<btCollisionShape> shape;  // null when the collider has nothing to collide with
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btCollisionObject> object;  // static and trigger kinds
    vec3 lastPos{NAN}; quat lastRot{1, 0, 0, 0};  // pose last pushed to Bullet
    bool boxCurrent = false;  // its broadphase box was worked out from the pose it has now
};

struct BodyRec : Rec {
    BodyRec() { isBody = true; }
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> bt;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderRec*> children;  // compound child i is children[i]
    std::vector<WheelCollider*> wheels;
    bool needsRebuild = true;
    bool inWorld = false;
    bool kinematic = false;
    float mass = -1;
    vec3 com{0};
    // Poses of the object (not the centre of mass), for interpolation.
    vec3 prevPos{0}, curPos{0};
    quat prevRot{1, 0, 0, 0}, curRot{1, 0, 0, 0};
    bool poseWritten = false;
    vec3 writtenLocalPos{0};
    quat writtenLocalRot{1, 0, 0, 0};
    // Velocities before the step, for collision relative velocities.
    vec3 preLin{0}, preAng{0}, preCom{0};
    // What the joints on this body applied in the last step (N, N m about the centre of mass):
    // the tyres take it for this step's, so they hold against it instead of it moving them.
    vec3 jointForce{0}, jointTorque{0};
};

struct JointRec {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    BodyRec* a = nullptr;
    BodyRec* b = nullptr;
    bool dead = false;
    btJointFeedback feedback;  // filled by the solver each step
};

}  // namespace eng::phys

namespace eng {

struct Rigidbody::Impl {
    PhysicsWorld* pw = nullptr;
    phys::BodyRec* rec = nullptr;
    bool registered = false;
    bool kinematic = false;
    vec3 velocity{0}, angular{0};  // until the body joins Bullet
    vec3 force{0}, torque{0};      // accumulated until the next step
    vec3 com{0};
    bool comSet = false;
    unsigned teleports = 0;        // setPose calls and moves by game code
};

struct Collider::Impl {
    PhysicsWorld* pw = nullptr;
    phys::ColliderRec* rec = nullptr;
    bool registered = false;
    std::uint64_t serial = 0;
    // Wheel state (wheel colliders only).
    float omega = 0;    // rad/s
    float spinDeg = 0;  // visible rotation about the axle
    float travel = -1;  // distance from the suspension top to the wheel centre; <0 until the first step
    float sprungMass = 0;
    bool grounded = false;
    WheelHit hit;
    Ref<Collider> hitCollider;
    // Where a sticking contact took hold, in the ground collider's object space: a standing
    // wheel is pulled back there, so pushes the tyre solve never sees (a joint's, the
    // integrator's) cannot add up to a creep.
    bool anchored = false;
    vec3 anchor{0};
    Ref<Collider> anchorOn;
    vec3 localPos{0};   // wheel pose relative to the body's object, refreshed each step
    quat localRot{1, 0, 0, 0};
};

struct Joint::Impl {
    PhysicsWorld* pw = nullptr;
    phys::JointRec* rec = nullptr;
};

}  // namespace eng
