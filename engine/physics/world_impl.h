// The Bullet world behind PhysicsWorld and the per-step pipeline.
#pragma once

#include "engine/physics/internal.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace eng {

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner);
    ~Impl();

    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Bullet works out every object's broadphase box on each step. Static colliders and
    // volumes are only ever moved with their box updated at once, so the step just files them
    // as updated, as Bullet's own update does for a box that did not change.
    struct Dynamics : btDiscreteDynamicsWorld {
        using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
        void updateAabbs() override;
    };
    Dynamics dyn{&dispatcher, &broadphase, &solver, &config};

    /// Bullet's pools of contact manifolds and pair algorithms, filled in whole when made (4096
    /// of each by default, 4.4 MB); the levels keep a handful of touching pairs (wheels are
    /// casts), and past the pool Bullet takes memory from the heap as it needs it.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }

    // Enabled components on active objects, in the order they were enabled.
    std::vector<Rigidbody*> bodies;
    std::vector<Collider*> colliders;
    std::vector<Joint*> joints;
    std::vector<std::unique_ptr<phys::BodyRec>> bodyRecs;
    std::vector<std::unique_ptr<phys::ColliderRec>> colliderRecs;
    std::vector<std::unique_ptr<phys::JointRec>> jointRecs;
    bool dirty = true;
    std::uint64_t nextSerial = 1;
    std::vector<btDbvtProxy*> castScratch;  // the leaves a body's wheel casts can meet
    std::vector<btCollisionObject*> moverScratch;  // what still volumes can meet this step

    struct PairState {
        Ref<Collider> a, b;
        vec3 point{0}, normal{0};
        vec3 relVel{0};  // velocity of b relative to a at the point
    };
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    std::map<PairKey, PairState> contacts, triggers;
    std::vector<std::pair<PairKey, std::pair<Collider*, Collider*>>> pairScratch;  // this step's volume pairs

    // Registration from the components.
    void addBody(Rigidbody* rb);
    void removeBody(Rigidbody* rb, bool destroyed);
    void addCollider(Collider* c);
    void removeCollider(Collider* c, bool destroyed);
    void endPairs(Collider& c);
    void addJoint(Joint* j);
    void removeJoint(Joint* j);

    // The step.
    void step(World& world, float dt);
    void syncStructure();
    void syncPoses();
    void prepareBodies(float dt);
    void writeBack();
    void findContacts(std::vector<std::pair<bool, PairState>>& events);
    void findTriggers(std::vector<std::pair<int, PairState>>& events);
    void interpolate(const World& world);

    // Helpers.
    void rebuildBody(phys::BodyRec& b);
    void configureBody(phys::BodyRec& b);
    void removeColliderRec(phys::ColliderRec* r);
    std::unique_ptr<btCollisionShape> makeShape(Collider& c, bool dynamicOwner, phys::ColliderRec& rec);
    Collider* resolve(const btCollisionObject* o, int childIndex) const;
    phys::BodyRec* bodyOf(const btCollisionObject* o) const;
    void solveWheels(phys::BodyRec& b, float dt);
    void updateSprungMasses(phys::BodyRec& b);
    void pose(const phys::BodyRec& b, vec3& pos, quat& rot) const;  // real pose of the body's object
    void setBodyPose(phys::BodyRec& b, const vec3& pos, const quat& rot);
    /// `among`, when given, holds every broadphase leaf the ray can meet, in the order the
    /// broadphase's own walk meets them (see castCandidates); only those are tested.
    bool raycast(const vec3& from, const vec3& to, RaycastHit& hit, bool hitTriggers,
                 const btCollisionObject* skip, float length,
                 const std::vector<btDbvtProxy*>* among = nullptr) const;
    /// The broadphase leaves whose boxes meet the box [lo, hi], in the order of the broadphase's
    /// own walk; false when the box is not finite.
    bool castCandidates(const btVector3& lo, const btVector3& hi, std::vector<btDbvtProxy*>& out) const;
};

namespace phys {
/// Position and rotation of a transform in world space.
inline void worldPose(const Transform& t, vec3& p, quat& q) {
    p = t.position();
    q = t.rotation();
}
}  // namespace phys

}  // namespace eng
