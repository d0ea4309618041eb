// The physics step: components join Bullet, transforms sync in, Bullet steps, poses and
// callbacks come out.
#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>

namespace eng {

using namespace phys;

namespace {

// Contact points farther apart than this do not count as touching (manifolds keep points a
// little past separation).
constexpr float kContactSlop = 0.01f;

// The offset is scaled by the absolute world scale and then turned by `q`, so a mirrored object
// keeps its centre on the same side. With centre (0, 1, 0) and scale 2 the shape sits 2 units
// along the object's up axis. The sync, write-back and rebuild code all place shapes through this,
// so they agree.
vec3 colliderPosition(const Collider& c, const vec3& p, const quat& q) {
    return p + q * (c.center * glm::abs(c.transform().lossyScale()));
}

// These are weights for the centre of mass in rebuildBody. The floor of 1e-6 keeps the sum
// positive even for a flat box, so the division there holds, and a collider that is not a box,
// sphere or capsule weighs 1.
float shapeVolume(const Collider& c) {
    vec3 s = glm::abs(c.transform().lossyScale());
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
        vec3 e = glm::abs(b->size) * s;
        return std::max(e.x * e.y * e.z, 1e-6f);
    }
    if (auto* sp = dynamic_cast<const SphereCollider*>(&c)) {
        float r = std::fabs(sp->radius) * std::max({s.x, s.y, s.z});
        return std::max(4.18879f * r * r * r, 1e-6f);
    }
    if (auto* cp = dynamic_cast<const CapsuleCollider*>(&c)) {
        float r = std::fabs(cp->radius);
        return std::max(3.14159f * r * r * std::fabs(cp->height), 1e-6f);
    }
    return 1;
}

// The comparison is exact on purpose: it asks whether a transform still holds the very numbers
// last written or read. A tolerance would let small moves by game code go unnoticed.
bool sameVector(const vec3& a, const vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool sameQuat(const quat& a, const quat& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
    // This is only the starting value; prepareBodies passes the owner's gravity on again in each
    // step, so changes to the field take effect there.
    dyn.setGravity(toBt(o.gravity));
    dyn.getSolverInfo().m_numIterations = 10;
}

PhysicsWorld::Impl::~Impl() {
    // Constraints refer to bodies, so they leave the Bullet world before the bodies do, and
    // everything leaves before the records that own it are freed.
    for (auto& j : jointRecs)
        if (j->constraint) dyn.removeConstraint(j->constraint.get());
    for (auto& b : bodyRecs)
        if (b->inWorld) dyn.removeRigidBody(b->bt.get());
    for (auto& c : colliderRecs)
        if (c->object) dyn.removeCollisionObject(c->object.get());
    // The components can outlive this world. Their links to the records and to the world are
    // cleared so that none is left pointing at freed memory.
    for (Rigidbody* rb : bodies) { rb->impl()->rec = nullptr; rb->impl()->registered = false; rb->impl()->pw = nullptr; }
    for (Collider* c : colliders) { c->impl()->rec = nullptr; c->impl()->registered = false; c->impl()->pw = nullptr; }
    for (Joint* j : joints) { j->impl()->rec = nullptr; j->impl()->pw = nullptr; }
}

// ---- registration ----------------------------------------------------------------------------

void PhysicsWorld::Impl::addBody(Rigidbody* rb) {
    // Nothing is made in Bullet here. The body only joins the list, and syncStructure builds it at
    // the next step or cast because `dirty` is set.
    rb->impl()->registered = true;
    bodies.push_back(rb);
    dirty = true;
}

// The record is only marked dead and cut off from its component; Bullet may still hold the body,
// and constraints may refer to it, until syncStructure takes them apart in the right order. Until
// then every user of the record has to check `dead` before touching `rb`.
void PhysicsWorld::Impl::removeBody(Rigidbody* rb, bool destroyed) {
    auto& ri = *rb->impl();
    ri.registered = false;
    bodies.erase(std::remove(bodies.begin(), bodies.end(), rb), bodies.end());
    if (BodyRec* b = ri.rec) {
        if (b->bt && !destroyed) {  // a re-enabled body carries on where it stopped
            // rebuildBody starts a body that has no Bullet object yet from these two values, which
            // is how the motion survives being disabled.
            ri.velocity = toGl(b->bt->getLinearVelocity());
            ri.angular = toGl(b->bt->getAngularVelocity());
        }
        b->dead = true;
        b->rb = nullptr;
        ri.rec = nullptr;
    }
    dirty = true;
}

void PhysicsWorld::Impl::addCollider(Collider* c) {
    auto& ci = *c->impl();
    ci.registered = true;
    // Each registration draws a fresh, larger number, so a collider that is disabled and enabled
    // again gets a new identity. Serials order the two sides of a pair and form its key in
    // `contacts` and `triggers`.
    ci.serial = nextSerial++;
    colliders.push_back(c);
    dirty = true;
}

// The pairs end first, while the record is still linked to the collider. The callbacks run from in
// there may change the lists, so the erase below searches afresh instead of relying on a position
// found earlier.
void PhysicsWorld::Impl::removeCollider(Collider* c, bool destroyed) {
    auto& ci = *c->impl();
    ci.registered = false;
    endPairs(*c);
    colliders.erase(std::remove(colliders.begin(), colliders.end(), c), colliders.end());
    if (ColliderRec* r = ci.rec) {
        r->dead = true;
        r->collider = nullptr;
        ci.rec = nullptr;
    }
    if (auto* w = dynamic_cast<WheelCollider*>(c)) {
        (void)w;
        // Wheels have no ColliderRec; their contact lives in the component's own state. It is
        // cleared so that a disabled wheel does not go on reporting the ground it last touched.
        ci.grounded = false;
        ci.hit = WheelHit{};
        ci.hitCollider = nullptr;
    }
    (void)destroyed;
    dirty = true;
}

// The record exists at once but has no constraint. syncStructure makes that when the bodies it
// needs are in the world, which may be some syncs later.
void PhysicsWorld::Impl::addJoint(Joint* j) {
    auto rec = std::make_unique<JointRec>();
    rec->joint = j;
    j->impl()->rec = rec.get();
    joints.push_back(j);
    jointRecs.push_back(std::move(rec));
    dirty = true;
}

void PhysicsWorld::Impl::removeJoint(Joint* j) {
    joints.erase(std::remove(joints.begin(), joints.end(), j), joints.end());
    if (JointRec* r = j->impl()->rec) {
        // The constraint stays owned by the dead record, since Bullet still lists it; the first
        // loop of syncStructure removes it before the record is erased.
        r->dead = true;
        r->joint = nullptr;
        j->impl()->rec = nullptr;
    }
    dirty = true;
}

// ---- structure -------------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::makeShape(Collider& c, bool dynamicOwner,
                                                                 ColliderRec& rec) {
    // Returns null when the collider has nothing to collide with. Scale and sizes are made finite,
    // positive and not too thin first: a size of 0 becomes 0.001 and a negative one counts as its
    // absolute value, so Bullet does not get a degenerate shape.
    vec3 s = glm::abs(c.transform().lossyScale());
    for (int i = 0; i < 3; ++i) s[i] = std::max(finiteOr(s[i], 1), 1e-4f);
    auto dim = [](float v) { return std::max(std::fabs(finiteOr(v, 1)), 1e-3f); };
    if (auto* b = dynamic_cast<BoxCollider*>(&c)) {
        // Bullet boxes take half extents: size (2, 1, 4) at scale 1 gives (1, 0.5, 2).
        vec3 he = vec3(dim(b->size.x), dim(b->size.y), dim(b->size.z)) * s * 0.5f;
        return std::make_unique<btBoxShape>(toBt(he));
    }
    // A sphere stays round under uneven scale, so the largest axis decides: radius 0.5 at scale
    // (1, 3, 2) gives 1.5.
    if (auto* sp = dynamic_cast<SphereCollider*>(&c))
        return std::make_unique<btSphereShape>(dim(sp->radius) * std::max({s.x, s.y, s.z}));
    if (auto* cp = dynamic_cast<CapsuleCollider*>(&c)) {
        int d = std::clamp(cp->direction, 0, 2);
        // The radius follows the larger scale of the two axes across the capsule; for direction 1
        // those are z and x. Bullet's height is only the distance between the cap centres, so both
        // caps come off the full height: height 2 and radius 0.5 give 1, while height 0.8 gives 0,
        // which is a sphere.
        float r = dim(cp->radius) * std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
        float h = std::max(dim(cp->height) * s[d] - 2 * r, 0.f);
        if (d == 0) return std::make_unique<btCapsuleShapeX>(r, h);
        if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
        return std::make_unique<btCapsuleShape>(r, h);
    }
    if (auto* m = dynamic_cast<MeshCollider*>(&c)) {
        const std::string where = "MeshCollider on \"" + c.gameObject().path() + "\": ";
        // A mesh that fails one of these checks yields no shape, but its record is kept all the
        // same, so syncStructure does not try again and repeat the message at every sync.
        if (m->vertices.empty() || m->indices.empty() || m->indices.size() % 3 != 0) {
            logLine(where + "needs vertices and a multiple of 3 indices; it collides with nothing");
            return nullptr;
        }
        for (int i : m->indices)
            if (i < 0 || size_t(i) >= m->vertices.size()) {
                logLine(where + "index " + std::to_string(i) + " is out of range; it collides with nothing");
                return nullptr;
            }
        for (const vec3& v : m->vertices)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                logLine(where + "a vertex is not a finite number; it collides with nothing");
                return nullptr;
            }
        if (dynamicOwner) {
            // Bullet moves only convex shapes; a moving mesh collides as its hull.
            auto hull = std::make_unique<btConvexHullShape>();
            // Passing false puts off the bounding box, which is then computed once for all points
            // instead of after each one.
            for (const vec3& v : m->vertices) hull->addPoint(toBt(v * s), false);
            hull->recalcLocalAabb();
            return hull;
        }
        // The BVH shape refers to this triangle mesh without copying it, so the record has to own
        // the mesh for as long as it owns the shape. The last argument of addTriangle merges equal
        // vertices.
        rec.mesh = std::make_unique<btTriangleMesh>();
        for (size_t i = 0; i + 2 < m->indices.size(); i += 3)
            rec.mesh->addTriangle(toBt(m->vertices[m->indices[i]] * s), toBt(m->vertices[m->indices[i + 1]] * s),
                                  toBt(m->vertices[m->indices[i + 2]] * s), true);
        return std::make_unique<btBvhTriangleMeshShape>(rec.mesh.get(), true);
    }
    return nullptr;
}

// The object leaves Bullet at once, so that a replacement of another kind can be added in the same
// sync. The record itself lives on as dead until the end of the sync, because a body's compound
// may still use its shape.
void PhysicsWorld::Impl::removeColliderRec(ColliderRec* r) {
    if (r->object) {
        dyn.removeCollisionObject(r->object.get());
        r->object.reset();
    }
    r->dead = true;
    if (r->collider) r->collider->impl()->rec = nullptr;
    r->collider = nullptr;
}

void PhysicsWorld::Impl::syncStructure() {
    // Does nothing unless something was added, removed or marked changed, so each step and each
    // cast may call it. The order matters: lost constraints go, records are made, compounds are
    // rebuilt, dead bodies and then dead records are freed, and only then are joints made against
    // bodies that are in the world.
    if (!dirty) return;
    dirty = false;

    // Joints whose bodies went away wait to be made again.
    for (auto& j : jointRecs) {
        // A constraint must be gone before either of its bodies is removed further down. A live
        // joint keeps its record with an empty constraint, and the last loop makes it anew when
        // its bodies allow.
        bool lost = j->dead || (j->a && j->a->dead) || (j->b && j->b->dead);
        if (lost && j->constraint) {
            dyn.removeConstraint(j->constraint.get());
            j->constraint.reset();
            j->a = j->b = nullptr;
        }
    }

    // A new record has no Bullet body yet; rebuildBody creates it below, once the children are
    // known.
    for (Rigidbody* rb : bodies) {
        if (rb->impl()->rec) continue;
        auto rec = std::make_unique<BodyRec>();
        rec->rb = rb;
        rb->impl()->rec = rec.get();
        bodyRecs.push_back(std::move(rec));
    }

    std::map<BodyRec*, std::vector<ColliderRec*>> wanted;
    for (auto& b : bodyRecs) {
        // The wheel lists are gathered from nothing in each sync, so a wheel that moved to another
        // body or went away leaves no trace.
        b->wheels.clear();
        // Just naming the key makes an empty entry. Without it a body that has no colliders would
        // not reach the rebuild loop and would never enter the world.
        if (!b->dead) wanted[b.get()];
    }
    for (Collider* c : colliders) {
        Rigidbody* rb = c->attachedRigidbody();
        // A collider whose Rigidbody has no live record, for example because the body is disabled,
        // counts as having no owner and becomes static.
        BodyRec* owner = rb && rb->impl()->rec && !rb->impl()->rec->dead ? rb->impl()->rec : nullptr;
        // Wheels get no Bullet shape; solveWheels handles those listed on a body, and a wheel
        // without a body is left out.
        if (auto* w = dynamic_cast<WheelCollider*>(c)) {
            if (owner) owner->wheels.push_back(w);
            continue;
        }
        // Being a trigger comes before belonging to a body: a volume on a moving body is a
        // separate Bullet object that remembers its owner, not a child of the compound.
        auto kind = c->isTrigger ? ColliderRec::Kind::Trigger
                                 : owner ? ColliderRec::Kind::Child : ColliderRec::Kind::Static;
        ColliderRec* r = c->impl()->rec;
        // Kind and owner are fixed for the life of a record, so a change of either makes a new
        // one. As a new record has another address, the child list of a body involved differs
        // below and its compound is rebuilt.
        if (r && (r->kind != kind || r->body != owner)) {
            removeColliderRec(r);
            r = nullptr;
        }
        if (!r) {
            auto rec = std::make_unique<ColliderRec>();
            rec->collider = c;
            rec->kind = kind;
            rec->body = owner;
            rec->serial = c->impl()->serial;
            // Only a dynamic owner forces a mesh into a convex hull; static meshes and those on a
            // kinematic body keep their triangles.
            rec->shape = makeShape(*c, owner && !owner->rb->isKinematic(), *rec);
            if (rec->shape && kind != ColliderRec::Kind::Child) {
                rec->object = std::make_unique<btCollisionObject>();
                rec->object->setCollisionShape(rec->shape.get());
                // The pointer is stored as the base type because every reader casts the void
                // pointer back to `Rec*` first and goes on to the derived type only after looking
                // at `isBody`.
                rec->object->setUserPointer(static_cast<Rec*>(rec.get()));
                rec->object->setFriction(finiteOr(c->friction, 0.6f));
                rec->object->setRestitution(finiteOr(c->bounciness, 0));
                vec3 p; quat q;
                worldPose(c->transform(), p, q);
                // The pose just used is remembered, so syncPoses and writeBack move the object
                // again only when its transform really changes.
                rec->lastPos = p;
                rec->lastRot = q;
                rec->object->setWorldTransform(toBt(colliderPosition(*c, p, q), q));
                if (kind == ColliderRec::Kind::Static) {
                    rec->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
                    // The mask leaves out the static group, so two static colliders never form a
                    // pair and cost nothing.
                    dyn.addCollisionObject(rec->object.get(), btBroadphaseProxy::StaticFilter,
                                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
                } else {
                    // Volumes make no broadphase pairs; each step asks the narrow phase directly.
                    rec->object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                                   (owner ? btCollisionObject::CF_KINEMATIC_OBJECT
                                                          : btCollisionObject::CF_STATIC_OBJECT));
                    // The no-response flag set above also serves elsewhere: raycast knows volumes
                    // by it when `hitTriggers` is false, and findContacts skips manifolds that
                    // carry it.
                    dyn.addCollisionObject(rec->object.get(), btBroadphaseProxy::SensorTrigger, 0);
                }
            }
            c->impl()->rec = rec.get();
            r = rec.get();
            colliderRecs.push_back(std::move(rec));
        }
        // Colliders without a shape are left out, so entry i of this list is child i of the
        // compound. resolve relies on that match to turn a Bullet child index back into a
        // collider.
        if (kind == ColliderRec::Kind::Child && r->shape) wanted[owner].push_back(r);
    }

    for (auto& [b, kids] : wanted) {
        // The lists are compared by record address. That works because dead records are not freed
        // until after this loop, so a new record cannot reuse the address of an old one.
        if (b->needsRebuild || kids != b->children) {
            // A joint's pivot is its anchor minus this centre: for an anchor at height 1, a centre
            // that moves from 0 to 0.5 changes the pivot from 1 to 0.5. Keeping the old constraint
            // would drag the body by that difference.
            vec3 oldCom = b->com;
            bool existed = b->bt && b->inWorld;
            b->children = kids;
            rebuildBody(*b);
            // Joint frames are kept about the centre of mass: a moved centre remakes them.
            if (existed && oldCom != b->com)
                for (auto& j : jointRecs)
                    if (j->constraint && (j->a == b || j->b == b)) {
                        dyn.removeConstraint(j->constraint.get());
                        j->constraint.reset();
                        j->a = j->b = nullptr;
                    }
        }
    }

    // Dead bodies go first (their compounds hold shapes of dead collider records).
    for (auto& b : bodyRecs)
        if (b->dead && b->inWorld) {
            dyn.removeRigidBody(b->bt.get());
            b->inWorld = false;
        }
    // The living bodies were rebuilt above without their dead children, so from here on no
    // compound needs the shapes that the dead collider records are about to free.
    std::erase_if(bodyRecs, [](auto& b) { return b->dead; });
    for (auto& r : colliderRecs)
        if (r->dead && r->object) {
            dyn.removeCollisionObject(r->object.get());
            r->object.reset();
        }
    std::erase_if(colliderRecs, [](auto& r) { return r->dead; });
    std::erase_if(jointRecs, [](auto& j) { return j->dead; });

    // Joints whose bodies are both in the world.
    for (auto& j : jointRecs) {
        if (j->constraint || !j->joint) continue;
        Joint& jt = *j->joint;
        Rigidbody* ra = jt.gameObject().getComponent<Rigidbody>();
        BodyRec* a = ra ? ra->impl()->rec : nullptr;
        Rigidbody* rbB = jt.connectedBody.get();
        BodyRec* b = rbB ? rbB->impl()->rec : nullptr;
        // No connected body means the joint holds to the world. One that is named but not yet in
        // the world makes the joint wait; the record stays and is tried again in the next sync
        // that finds `dirty` set.
        if (!a || !a->inWorld || (rbB && (!b || !b->inWorld))) continue;
        vec3 anchor = vec3(finiteOr(jt.anchor.x, 0), finiteOr(jt.anchor.y, 0), finiteOr(jt.anchor.z, 0));
        vec3 axis = jt.axis;
        // The comparison is written in the negative so that NaN fails it too. Zero, NaN and
        // infinite axes fall back to up, since normalizing them would spread NaN through the
        // constraint.
        if (!(glm::length(axis) > 1e-6f) || !std::isfinite(glm::length(axis))) axis = kUp;
        axis = glm::normalize(axis);
        vec3 pa; quat qa;
        // The pose comes from Bullet and not from the transform, which may be showing a blend
        // between two steps.
        pose(*a, pa, qa);
        vec3 worldAnchor = pa + qa * anchor;
        // Bullet measures pivots from the centre of mass, while the anchor is given from the
        // object's origin.
        btVector3 pivotA = toBt(anchor - a->com);
        btTransform tb = b ? b->bt->getWorldTransform() : btTransform::getIdentity();
        // Without a second body `tb` is the identity, so pivot and axis come out in world space,
        // where the joint then stays.
        btVector3 pivotB = tb.inverse() * toBt(worldAnchor);
        btVector3 axisA = toBt(axis);
        // The transpose of a rotation is its inverse, so this takes the axis from the first body's
        // space through the world into the second body's.
        btVector3 axisB = tb.getBasis().transpose() * toBt(qa * axis);
        float lo = finiteOr(jt.minAngle, -90) * kDeg2Rad, hi = finiteOr(jt.maxAngle, 90) * kDeg2Rad;
        // Limits given the wrong way round are swapped: 30 and -10 act as -10 to 30.
        if (lo > hi) std::swap(lo, hi);
        if (jt.kind == Joint::Kind::Hinge) {
            auto h = b ? std::make_unique<btHingeConstraint>(*a->bt, *b->bt, pivotA, pivotB, axisA, axisB)
                       : std::make_unique<btHingeConstraint>(*a->bt, pivotA, axisA);
            if (jt.useLimits) h->setLimit(lo, hi);
            j->constraint = std::move(h);
        } else if (jt.useLimits && (jt.angularLimits.x > 0 || jt.angularLimits.y > 0 || jt.angularLimits.z > 0)) {
            // A ball joint limited per axis: the joint frame's y is `axis`, each angle held to
            // its own range (Euler XYZ, so the middle, y, is the one that may swing widest).
            btQuaternion toAxis = shortestArcQuat(btVector3(0, 1, 0), axisA);
            btTransform fa(toAxis, pivotA);
            // The second frame is chosen so that both frames coincide right now. The pose in which
            // the joint is made is therefore its zero, and the limits count from there.
            btTransform fb(tb.getRotation().inverse() * toBt(qa) * toAxis, pivotB);
            auto lim = [](float deg) { return std::clamp(finiteOr(std::fabs(deg), 0), 0.f, 179.f) * kDeg2Rad; };
            // The middle angle stops at 1.5 radians, about 86 degrees, since Euler angles break
            // down at 90: a limit of 120 degrees becomes 1.5 here. Negative limits count as their
            // absolute value.
            btVector3 hiA(lim(jt.angularLimits.x), std::min(lim(jt.angularLimits.y), 1.5f), lim(jt.angularLimits.z));
            auto c = b ? std::make_unique<btGeneric6DofSpring2Constraint>(*a->bt, *b->bt, fa, fb)
                       : std::make_unique<btGeneric6DofSpring2Constraint>(*a->bt, fa);
            // Equal lower and upper limits of zero lock the three translations, which leaves a
            // ball joint. An angular limit of zero locks its axis in the same way: (20, 0, 10)
            // allows no turn about `axis`.
            c->setLinearLowerLimit(btVector3(0, 0, 0));
            c->setLinearUpperLimit(btVector3(0, 0, 0));
            c->setAngularLowerLimit(-hiA);
            c->setAngularUpperLimit(hiA);
            j->constraint = std::move(c);
        } else if (jt.useLimits) {
            // A limited ball joint: a cone about `axis` (cone-twist twists about its X axis).
            btQuaternion toAxis = shortestArcQuat(btVector3(1, 0, 0), axisA);
            btTransform fa(toAxis, pivotA);
            btTransform fb(tb.getRotation().inverse() * toBt(qa) * toAxis, pivotB);
            // One angle serves all three directions: limits of -30 and 60 give 60. It is kept
            // under a half turn, at 171 degrees.
            float span = std::min(std::max(std::fabs(lo), std::fabs(hi)), float(M_PI) * 0.95f);
            auto c = b ? std::make_unique<btConeTwistConstraint>(*a->bt, *b->bt, fa, fb)
                       : std::make_unique<btConeTwistConstraint>(*a->bt, fa);
            c->setLimit(span, span, span);
            j->constraint = std::move(c);
        } else {
            j->constraint = b ? std::make_unique<btPoint2PointConstraint>(*a->bt, *b->bt, pivotA, pivotB)
                              : std::make_unique<btPoint2PointConstraint>(*a->bt, pivotA);
        }
        j->a = a;
        j->b = b;
        j->feedback = btJointFeedback();
        // The constraint keeps the address of this feedback. Records are held through unique_ptr,
        // so the address stays good when the vector of records grows or shrinks.
        j->constraint->setJointFeedback(&j->feedback);
        j->constraint->enableFeedback(true);
        // Bullet's second argument turns collisions between the two linked bodies off, hence the
        // negation.
        dyn.addConstraint(j->constraint.get(), !jt.enableCollision);
        // Sleeping bodies are woken, or the new joint would not act on them until something else
        // did.
        a->bt->activate(true);
        if (b) b->bt->activate(true);
    }
}

// Serves both the first build and later changes of the children. An existing body keeps its pose
// and motion from Bullet; a new one takes its pose from the transform and its velocity from the
// component. In both cases it ends up in the world with `needsRebuild` cleared.
void PhysicsWorld::Impl::rebuildBody(BodyRec& b) {
    Rigidbody& rb = *b.rb;
    auto& ri = *rb.impl();
    vec3 objPos;
    quat objRot;
    vec3 lin = ri.velocity, ang = ri.angular;
    bool existed = b.bt && b.inWorld;
    vec3 oldComWorld{0};
    if (existed) {
        pose(b, objPos, objRot);
        lin = toGl(b.bt->getLinearVelocity());
        ang = toGl(b.bt->getAngularVelocity());
        oldComWorld = toGl(b.bt->getWorldTransform().getOrigin());
        // The body leaves the world and is added again below, because addRigidBody chooses the
        // collision group from the mass and kinematic state, and both may change here.
        dyn.removeRigidBody(b.bt.get());
        b.inWorld = false;
    } else {
        worldPose(rb.transform(), objPos, objRot);
    }

    // Children relative to the body's object, read from the transforms (shown poses agree).
    vec3 tp;
    quat tq;
    worldPose(rb.transform(), tp, tq);
    quat inv = glm::inverse(tq);
    std::vector<std::pair<vec3, quat>> local;
    vec3 weighted{0};
    float totalVolume = 0;
    for (ColliderRec* r : b.children) {
        vec3 p; quat q;
        worldPose(r->collider->transform(), p, q);
        // The object's own position and rotation are taken out, so a moved or turned body finds
        // its children at the same local places.
        vec3 rel = inv * (colliderPosition(*r->collider, p, q) - tp);
        local.push_back({rel, inv * q});
        float v = shapeVolume(*r->collider);
        weighted += rel * v;
        totalVolume += v;
    }
    // A centre set by hand wins, then the volume-weighted mean, then the object's origin. A box of
    // volume 3 at x = 0 and one of volume 1 at x = 4 give x = 1.
    vec3 com = ri.comSet ? ri.com : totalVolume > 0 ? weighted / totalVolume : vec3(0);
    b.com = com;

    auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
    // Bullet takes a body's origin as its centre of mass, so each child shifts by `-com`. Children
    // go in with the order of `b.children`, which keeps indices and colliders matched.
    for (size_t i = 0; i < b.children.size(); ++i)
        compound->addChildShape(toBt(local[i].first - com, local[i].second), b.children[i]->shape.get());

    // The floor matters because Bullet treats mass 0 as a body that cannot move.
    float mass = std::max(finiteOr(rb.mass, 1), 1e-3f);
    bool kin = ri.kinematic;
    btVector3 inertia(0, 0, 0);
    if (b.children.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);
    else compound->calculateLocalInertia(mass, inertia);
    if (!b.bt) {
        btRigidBody::btRigidBodyConstructionInfo ci(kin ? 0 : mass, nullptr, compound.get(), kin ? btVector3(0, 0, 0) : inertia);
        b.bt = std::make_unique<btRigidBody>(ci);
        b.bt->setUserPointer(static_cast<Rec*>(&b));
    } else {
        // The new shape is set before the old compound is freed by the assignment below, so the
        // body does not point at a freed shape in between.
        b.bt->setCollisionShape(compound.get());
        b.bt->setMassProps(kin ? 0 : mass, kin ? btVector3(0, 0, 0) : inertia);
    }
    b.compound = std::move(compound);
    b.mass = mass;
    b.kinematic = kin;
    // Bullet keeps one friction and one restitution per object, so the first child speaks for the
    // whole body and the values of the others have no effect.
    float friction = b.children.empty() ? 0.6f : finiteOr(b.children[0]->collider->friction, 0.6f);
    float bounce = b.children.empty() ? 0.f : finiteOr(b.children[0]->collider->bounciness, 0);
    b.bt->setFriction(friction);
    b.bt->setRestitution(bounce);
    b.bt->setDamping(0, 0);  // drag is applied our way in prepareBodies
    // Without this flag Bullet would give the body the world's gravity when it is added and
    // whenever world gravity is set, overriding the `useGravity` choice made in prepareBodies.
    b.bt->setFlags(b.bt->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    int flags = b.bt->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kin) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.bt->setCollisionFlags(flags);
    // Forced, because the plain setter does not leave DISABLE_DEACTIVATION, and a body that was
    // kinematic has to be able to sleep again. A kinematic one stays awake so that its moves are
    // always processed.
    b.bt->forceActivationState(kin ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    b.bt->updateInertiaTensor();

    btTransform tr = toBt(objPos + objRot * com, objRot);
    b.bt->setWorldTransform(tr);
    b.bt->setInterpolationWorldTransform(tr);
    if (kin) {
        b.bt->setLinearVelocity(btVector3(0, 0, 0));
        b.bt->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        // The linear velocity belongs to the centre of mass, so a moved centre needs the velocity
        // of its new place. Spinning at 2 rad/s about y, a shift of 1 along x adds (0, 0, -2).
        // Without this a spinning body would change course when a child is added.
        if (existed) lin += glm::cross(ang, (objPos + objRot * com) - oldComWorld);
        b.bt->setLinearVelocity(toBt(lin));
        b.bt->setAngularVelocity(toBt(ang));
    }
    dyn.addRigidBody(b.bt.get());
    b.inWorld = true;
    b.needsRebuild = false;
    if (!existed) {
        // A new body has no earlier step to blend from. Clearing `poseWritten` also keeps
        // syncPoses from comparing the transform with values that were never written and counting
        // a teleport. A rebuilt body keeps its history, so its smoothing runs on.
        b.prevPos = b.curPos = objPos;
        b.prevRot = b.curRot = objRot;
        b.poseWritten = false;
    }
}

// Undoes the placement used in setBodyPose: Bullet holds the centre of mass, so the object's
// origin lies `rot * com` back from it. The body must have its Bullet object already. The result
// is the pose of the last step, not the blended one on show.
void PhysicsWorld::Impl::pose(const BodyRec& b, vec3& pos, quat& rot) const {
    const btTransform& t = b.bt->getWorldTransform();
    rot = glm::normalize(toGl(t.getRotation()));
    pos = toGl(t.getOrigin()) - rot * b.com;
}

// A jump, not a move. Both step poses become the target, so interpolate draws no path between the
// old place and the new. The transform's present local pose is recorded as written; a change made
// to it after this call counts as another move.
void PhysicsWorld::Impl::setBodyPose(BodyRec& b, const vec3& pos, const quat& rot) {
    if (!b.bt || !b.rb) return;
    btTransform tr = toBt(pos + rot * b.com, rot);
    b.bt->setWorldTransform(tr);
    b.bt->setInterpolationWorldTransform(tr);
    if (b.inWorld) dyn.updateSingleAabb(b.bt.get());
    b.bt->activate(true);
    b.prevPos = b.curPos = pos;
    b.prevRot = b.curRot = rot;
    b.poseWritten = true;
    b.writtenLocalPos = b.rb->transform().localPosition();
    b.writtenLocalRot = b.rb->transform().localRotation();
}

// ---- per step --------------------------------------------------------------------------------

void PhysicsWorld::Impl::syncPoses() {
    // Runs before the simulation: bodies first, then the separate objects that have no body.
    // Volumes carried by a body are left to writeBack, which moves them after the body.
    for (auto& bp : bodyRecs) {
        BodyRec& b = *bp;
        if (b.dead || !b.inWorld) continue;
        Transform& t = b.rb->transform();
        if (b.kinematic) {
            // Kinematic bodies follow their object; Bullet derives their velocity from the move.
            vec3 p; quat q;
            worldPose(t, p, q);
            // Only the world transform is set. The interpolation transform still holds the earlier
            // pose, and the difference between the two is what Bullet reads as motion.
            b.bt->setWorldTransform(toBt(p + q * b.com, q));
            b.curPos = b.prevPos = p;
            b.curRot = b.prevRot = q;
        } else if (b.poseWritten && (!sameVector(t.localPosition(), b.writtenLocalPos) ||
                                     !sameQuat(t.localRotation(), b.writtenLocalRot))) {
            // The local pose is compared, not the world pose, so a parent that moved does not by
            // itself count as a teleport of its child.
            vec3 p; quat q;
            worldPose(t, p, q);  // moved by game code: a teleport
            setBodyPose(b, p, q);
            ++b.rb->impl()->teleports;
        }
    }
    for (auto& rp : colliderRecs) {
        ColliderRec& r = *rp;
        if (r.dead || !r.object || r.body) continue;
        vec3 p; quat q;
        worldPose(r.collider->transform(), p, q);
        // Scenery mostly stands still, so an exact match skips both the transform and the box
        // update.
        if (sameVector(p, r.lastPos) && sameQuat(q, r.lastRot)) continue;
        r.lastPos = p;
        r.lastRot = q;
        r.object->setWorldTransform(toBt(colliderPosition(*r.collider, p, q), q));
        // The box is brought up to date here, and the flag tells updateAabbs that it need not
        // compute it a second time in the step.
        dyn.updateSingleAabb(r.object.get());
        r.boxCurrent = true;
    }
}

// Bullet calls this during each step for all its objects. Bodies move in the simulation and are
// always measured again; colliders and volumes move only through syncPoses and writeBack, which
// already did it, so their proxies are merely kept on the right list.
void PhysicsWorld::Impl::Dynamics::updateAabbs() {
    auto& bp = *static_cast<btDbvtBroadphase*>(getBroadphase());
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
        auto* r = static_cast<Rec*>(o->getUserPointer());
        auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
        auto* c = r && !r->isBody ? static_cast<ColliderRec*>(r) : nullptr;
        if (!c || !c->boxCurrent || !proxy || proxy->stage == btDbvtBroadphase::STAGECOUNT) {
            updateSingleAabb(o);
            if (c) c->boxCurrent = true;
            continue;
        }
        // What btDbvtBroadphase::setAabb does with a box inside its leaf: count the update and
        // move the proxy to the current stage's list (the head), so it stays in the moving set.
        ++bp.m_updates_call;
        // The stage lists are doubly linked, with the previous proxy in links[0] and the next in
        // links[1]. A proxy without a previous one is the head, so the root changes instead. The
        // target root is read only after the unlinking, which keeps this right when both lists are
        // the same one.
        btDbvtProxy*& from = bp.m_stageRoots[proxy->stage];
        if (proxy->links[0]) proxy->links[0]->links[1] = proxy->links[1];
        else from = proxy->links[1];
        if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
        proxy->stage = bp.m_stageCurrent;
        btDbvtProxy*& to = bp.m_stageRoots[bp.m_stageCurrent];
        proxy->links[0] = nullptr;
        proxy->links[1] = to;
        if (to) to->links[0] = proxy;
        to = proxy;
    }
}

// Comes after syncPoses and before the wheels. It copies the component fields into Bullet and
// turns the forces gathered since the last step into Bullet forces. Public fields such as mass and
// drag have no setters, so changes to them are noticed here.
void PhysicsWorld::Impl::prepareBodies(float dt) {
    btVector3 g = toBt(owner.gravity);
    dyn.setGravity(g);
    for (auto& bp : bodyRecs) {
        BodyRec& b = *bp;
        if (b.dead || !b.inWorld) continue;
        Rigidbody& rb = *b.rb;
        auto& ri = *rb.impl();
        btRigidBody& bt = *b.bt;
        if (b.kinematic) {
            // Forces on a kinematic body are dropped instead of saved up; otherwise they would all
            // strike at once when it turns dynamic.
            ri.force = ri.torque = vec3(0);
            continue;
        }
        float mass = std::max(finiteOr(rb.mass, 1), 1e-3f);
        if (mass != b.mass) {
            // Inertia grows in proportion to mass for a fixed shape, so going from mass 2 to 3
            // scales it by 1.5 and no rebuild is needed.
            btVector3 inertia = bt.getLocalInertia() * (mass / b.mass);
            if (b.mass <= 0) inertia = btVector3(1, 1, 1) * (0.1f * mass);
            bt.setMassProps(mass, inertia);
            bt.updateInertiaTensor();
            b.mass = mass;
        }
        bt.setGravity(rb.useGravity ? g : btVector3(0, 0, 0));
        btVector3 af = rb.freezeRotation ? btVector3(0, 0, 0)
                                         : btVector3(rb.freezeRotationAxes.x ? 0 : 1, rb.freezeRotationAxes.y ? 0 : 1,
                                                     rb.freezeRotationAxes.z ? 0 : 1);
        // The factor affects only spin that is added later. Spin already present about a newly
        // frozen axis is removed here, or the body would keep turning about it.
        if (af != bt.getAngularFactor()) {
            bt.setAngularFactor(af);
            bt.setAngularVelocity(bt.getAngularVelocity() * af);
        }
        float drag = std::max(finiteOr(rb.drag, 0), 0.f), angDrag = std::max(finiteOr(rb.angularDrag, 0), 0.f);
        // Dividing by 1 + drag * dt cannot turn the velocity round, however large the drag. Drag
        // 50 at a step of 0.02 halves the speed, while drag 1 leaves about 98 percent.
        if (drag > 0) bt.setLinearVelocity(bt.getLinearVelocity() * (1.f / (1.f + drag * dt)));
        if (angDrag > 0) bt.setAngularVelocity(bt.getAngularVelocity() * (1.f / (1.f + angDrag * dt)));
        if (ri.force != vec3(0)) bt.applyCentralForce(toBt(ri.force));
        if (ri.torque != vec3(0)) bt.applyTorque(toBt(ri.torque));
        // Bullet ignores forces on a sleeping body, so a push wakes it. A zero total does not,
        // which lets idle bodies fall asleep.
        if (ri.force != vec3(0) || ri.torque != vec3(0)) bt.activate(true);
        // Each gathered force lasts for one step; a steady push has to be added again in every
        // step.
        ri.force = ri.torque = vec3(0);
        // Wheels keep pushing, so a body on wheels never falls asleep.
        if (!b.wheels.empty() && bt.getActivationState() != DISABLE_DEACTIVATION)
            bt.forceActivationState(DISABLE_DEACTIVATION);
    }
}

void PhysicsWorld::Impl::writeBack() {
    for (auto& bp : bodyRecs) {
        BodyRec& b = *bp;
        if (b.dead || !b.inWorld || b.kinematic) continue;
        vec3 p; quat q;
        pose(b, p, q);
        // The last result becomes the start of the blend and the new one its end, so interpolate
        // has exactly two steps to work between.
        b.prevPos = b.curPos;
        b.prevRot = b.curRot;
        b.curPos = p;
        b.curRot = q;
        Transform& t = b.rb->transform();
        // The transform gets the exact result of the step, not a blend, so the callbacks that
        // follow see true positions.
        t.setPositionAndRotation(p, q);
        b.poseWritten = true;
        // The local pose is read back instead of computed, because turning a world pose into a
        // local one rounds. Comparing with the stored numbers themselves keeps that rounding from
        // looking like a move by game code.
        b.writtenLocalPos = t.localPosition();
        b.writtenLocalRot = t.localRotation();
    }
    // Volumes carried by a body follow it.
    for (auto& rp : colliderRecs) {
        ColliderRec& r = *rp;
        // This loop waits until every body has written its transform, since a volume's world pose
        // comes from the objects above it. Volumes of kinematic bodies are moved here as well.
        if (r.dead || !r.object || !r.body || !r.collider) continue;
        vec3 p; quat q;
        worldPose(r.collider->transform(), p, q);
        // A body at rest (parked cars, a sleeping trailer) leaves its volumes where they were.
        if (sameVector(p, r.lastPos) && sameQuat(q, r.lastRot)) continue;
        r.lastPos = p;
        r.lastRot = q;
        r.object->setWorldTransform(toBt(colliderPosition(*r.collider, p, q), q));
        dyn.updateSingleAabb(r.object.get());
        r.boxCurrent = true;
    }
}

// Shows bodies between their last two step poses, both at the end of a step and at the start of a
// frame. Only the transform changes; Bullet keeps the true pose, so the blend does not feed back
// into the simulation.
void PhysicsWorld::Impl::interpolate(const World& world) {
    const Time& t = world.time();
    float dt = t.fixedDeltaTime;
    // With a step of 0.02, 0.01 after the last fixed time gives 0.5, half way. What is shown
    // therefore lags the simulation by up to one step.
    float alpha = dt > 0 ? mathf::clamp01((t.time - t.fixedTime) / dt) : 1.f;
    for (auto& bp : bodyRecs) {
        BodyRec& b = *bp;
        if (b.dead || !b.inWorld || b.kinematic || !b.poseWritten || !b.rb->interpolate) continue;
        Transform& tr = b.rb->transform();
        if (!sameVector(tr.localPosition(), b.writtenLocalPos) || !sameQuat(tr.localRotation(), b.writtenLocalRot))
            continue;  // game code moved it; the next step takes that as a teleport
        tr.setPositionAndRotation(glm::mix(b.prevPos, b.curPos, alpha), glm::slerp(b.prevRot, b.curRot, alpha));
        // The blended pose is recorded as written, or syncPoses would take it for a move by game
        // code and teleport the body back to it.
        b.writtenLocalPos = tr.localPosition();
        b.writtenLocalRot = tr.localRotation();
    }
}

// Gives the owner for both a body's own object and a volume carried by one. Null means a static
// collider, a volume without a body, or a record that is already dead.
BodyRec* PhysicsWorld::Impl::bodyOf(const btCollisionObject* o) const {
    auto* r = static_cast<Rec*>(o->getUserPointer());
    if (!r || r->dead) return nullptr;
    if (r->isBody) return static_cast<BodyRec*>(r);
    auto* c = static_cast<ColliderRec*>(r);
    return c->body && !c->body->dead ? c->body : nullptr;
}

// Turns a Bullet object and child index into the collider that game code knows. An index of -1 or
// one out of range falls back to the first child. Colliders removed since the last sync give null,
// although Bullet still has their shapes.
Collider* PhysicsWorld::Impl::resolve(const btCollisionObject* o, int childIndex) const {
    auto* r = static_cast<Rec*>(o->getUserPointer());
    if (!r || r->dead) return nullptr;
    if (!r->isBody) return static_cast<ColliderRec*>(r)->collider;
    auto* b = static_cast<BodyRec*>(r);
    if (b->children.empty()) return nullptr;
    ColliderRec* c = childIndex >= 0 && size_t(childIndex) < b->children.size() ? b->children[childIndex]
                                                                               : b->children[0];
    return c->dead ? nullptr : c->collider;
}

namespace {
// The velocity of the body's material at a point: that of the centre plus the part from spin. The
// values date from before the solver ran, because afterwards the speed of an impact has already
// been taken out. No body means standing still.
vec3 preVelocity(const BodyRec* b, const vec3& p) {
    if (!b) return vec3(0);
    return b->preLin + glm::cross(b->preAng, p - b->preCom);
}
}  // namespace

void PhysicsWorld::Impl::findContacts(std::vector<std::pair<bool, PairState>>& events) {
    // Gathers the pairs touching now, compares them with those of the last step and reports only
    // the differences. It calls no component itself; step sends the events once all of them are
    // known.
    std::map<PairKey, PairState> now;
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) continue;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > kContactSlop) continue;
            Collider* a = resolve(o0, pt.m_index0);
            Collider* b = resolve(o1, pt.m_index1);
            if (!a || !b) continue;
            vec3 point = toGl(pt.getPositionWorldOnB());
            vec3 normal = toGl(pt.m_normalWorldOnB);  // from b towards a
            BodyRec* ba = bodyOf(o0);
            BodyRec* bb = bodyOf(o1);
            // The collider with the lower serial always comes first, so a pair has one key
            // whichever way round Bullet lists it. The normal turns with the swap and keeps
            // pointing from `b` to `a`.
            if (a->impl()->serial > b->impl()->serial) {
                std::swap(a, b);
                std::swap(ba, bb);
                normal = -normal;
            }
            PairKey key{a->impl()->serial, b->impl()->serial};
            // Two bodies may share many points and even several manifolds. The first point that is
            // close enough stands for the pair, so each pair is reported once.
            if (now.count(key)) continue;
            PairState s;
            s.a = a;
            s.b = b;
            s.point = point;
            s.normal = normal;
            // The velocity of `b` as seen from `a`: a body falling at 5 onto static ground, as
            // `a`, gets (0, 5, 0). The other side is handed the negated value.
            s.relVel = preVelocity(bb, point) - preVelocity(ba, point);
            now.emplace(key, s);
        }
    }
    for (auto& [key, s] : now)
        if (!contacts.count(key)) events.push_back({true, s});
    for (auto& [key, s] : contacts)
        if (!now.count(key) && s.a && s.b) events.push_back({false, s});
    // The stored pairs are replaced before any callback runs, so endPairs, called from a callback,
    // works on the current set. Pairs that go on touching take over their latest point and normal.
    contacts = std::move(now);
}

namespace {

// How two boxes of half extents `a` and `b` lie: apart by more than kSure on some axis, into
// each other by more than kSure on every axis, or near enough to touching that only Bullet's
// own test may say.
enum class Boxes { Apart, Overlap, Unsure };
// Separations between -0.001 and 0.001 count as too close to call, which leaves room for float
// rounding in the test.
constexpr btScalar kSure = 1e-3f;

// Tests the fifteen possible separating axes: three faces of each box and nine pairs of edges. On
// each one the separation is the distance between centres less both projected half widths, and the
// largest decides. Aligned boxes of half extent 1 with centres 2.5 apart give 0.5, so Apart; at
// 1.5 on x alone they give -0.5, so Overlap.
Boxes classifyBoxes(const btVector3& a, const btTransform& ta, const btVector3& b, const btTransform& tb) {
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    btScalar R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Holds the axes of `b` as seen from `a`. The absolute values give how far one box
            // reaches along an axis of the other.
            R[i][j] = ra.getColumn(i).dot(rb.getColumn(j));
            AR[i][j] = std::fabs(R[i][j]);
        }
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    btScalar T[3];
    for (int i = 0; i < 3; ++i) T[i] = d.dot(ra.getColumn(i));
    btScalar most = -BT_LARGE_FLOAT;  // the largest separation over the fifteen axes
    // One axis apart by more than kSure settles it: most volumes are far from most boxes.
    for (int i = 0; i < 3; ++i) {
        most = std::max(most, std::fabs(T[i]) - a[i] - (b[0] * AR[i][0] + b[1] * AR[i][1] + b[2] * AR[i][2]));
        if (most > kSure) return Boxes::Apart;
    }
    for (int j = 0; j < 3; ++j) {
        btScalar t = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
        most = std::max(most, std::fabs(t) - b[j] - (a[0] * AR[0][j] + a[1] * AR[1][j] + a[2] * AR[2][j]));
        if (most > kSure) return Boxes::Apart;
    }
    // Near-parallel edges give an axis too ill-defined to compute in floats; the separation
    // along it is within `len * reach` of the faces' (the projections differ by slivers that thin).
    const btScalar reach = 2 * (a[0] + a[1] + a[2] + b[0] + b[1] + b[2]);
    btScalar slack = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The length of the cross product of the two edge directions, which is 1 at right
            // angles and 0 when parallel. The products below are not of unit length, so they are
            // divided by it to become real distances comparable with the face results.
            btScalar len = std::sqrt(R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j]);
            if (len < 1e-2f) {
                slack = std::max(slack, len * reach);
                continue;
            }
            btScalar r = a[i1] * AR[i2][j] + a[i2] * AR[i1][j] + b[j1] * AR[i][j2] + b[j2] * AR[i][j1];
            most = std::max(most, (std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]) - r) / len);
        }
    if (most > kSure) return Boxes::Apart;
    // Overlap has to be deeper than whatever the skipped edge axes could still hide; otherwise the
    // answer is left open.
    if (most < -kSure - slack) return Boxes::Overlap;
    return Boxes::Unsure;
}

struct VolumeCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    const btBoxShape* selfBox = nullptr;  // when the volume is a box
    const btDispatcher* dispatcher = nullptr;
    const btDispatcherInfo* info = nullptr;
    bool selfMoves = false;
    // One entry per touching object and child index, with -1 for an object without children. It is
    // mutable because needsCollision, which Bullet declares const, already records hits here.
    mutable std::vector<std::pair<const btCollisionObject*, int>> hits;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        auto* r = static_cast<Rec*>(o->getUserPointer());
        if (!r || r->dead) return false;
        // A still volume needs something that moves.
        if (!selfMoves && !r->isBody && !static_cast<ColliderRec*>(r)->body) return false;
        // False does not mean that there was no hit, only that Bullet has no more work to do:
        // settledByBoxes may have recorded the hit already.
        return !settledByBoxes(o);
    }
    // Box against boxes, the usual case: the separating axes settle it without Bullet's
    // narrow phase (a compound's algorithms are made and freed on every query) unless they
    // are too close to call. True when settled (hits, if any, recorded). Bullet meets a
    // compound's child boxes as sharp boxes and a lone box as one rounded by its margin.
    bool settledByBoxes(const btCollisionObject* o) const {
        if (!selfBox) return false;
        const btCollisionShape* sh = o->getCollisionShape();
        const btTransform& ts = self->getWorldTransform();
        const btTransform& to = o->getWorldTransform();
        if (sh->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            auto* box = static_cast<const btBoxShape*>(sh);
            if (classifyBoxes(selfBox->getHalfExtentsWithMargin(), ts, box->getHalfExtentsWithMargin(), to) ==
                Boxes::Apart)
                return true;
            // Bullet's rounded box lies between the box without its margin and the box with it. If
            // even the larger ones are apart there is no contact, and if the smaller ones overlap
            // there is one; in between, Bullet decides.
            if (classifyBoxes(selfBox->getHalfExtentsWithoutMargin(), ts, box->getHalfExtentsWithoutMargin(), to) !=
                Boxes::Overlap)
                return false;
            if (meets(o)) hits.push_back({o, -1});
            return true;
        }
        if (!sh->isCompound()) return false;
        auto* cs = static_cast<const btCompoundShape*>(sh);
        int n = cs->getNumChildShapes();
        // The two masks below have 32 bits, one per child, and childTouches needs the compound's
        // tree. Compounds that do not fit go to Bullet whole.
        if (n > 32 || !cs->getDynamicAabbTree()) return false;
        std::uint32_t overlapping = 0, unsure = 0;
        for (int i = 0; i < n; ++i) {
            const btCollisionShape* c = cs->getChildShape(i);
            // A single child of another shape hands the entire compound to Bullet. No hit has been
            // recorded at this point, so none is counted twice.
            if (c->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
            Boxes k = classifyBoxes(selfBox->getHalfExtentsWithMargin(), ts,
                                    static_cast<const btBoxShape*>(c)->getHalfExtentsWithMargin(),
                                    to * cs->getChildTransform(i));
            if (k == Boxes::Unsure) unsure |= 1u << i;
            if (k == Boxes::Overlap) overlapping |= 1u << i;
        }
        if ((overlapping || unsure) && meets(o)) {
            for (int i = 0; i < n; ++i)
                if ((overlapping & (1u << i)) || ((unsure & (1u << i)) && childTouches(o, *cs, i)))
                    hits.push_back({o, i});
        }
        return true;
    }
    // A child box too close to call, as Bullet's compound query puts it to its box-box test:
    // only when the child's leaf in the compound's tree and its world box meet the volume's
    // boxes, through the contact-point algorithm, touching at any point not apart.
    bool childTouches(const btCollisionObject* o, const btCompoundShape& cs, int i) const {
        const btCollisionShape* volume = self->getCollisionShape();
        const btTransform& org = o->getWorldTransform();
        btVector3 lo, hi;
        // The compound's tree is in the space of its object, so the volume's box is computed there
        // for this first check and in world space for the second.
        volume->getAabb(org.inverse() * self->getWorldTransform(), lo, hi);
        if (!Intersect(const_cast<btCompoundShape&>(cs).getChildList()[i].m_node->volume, btDbvtVolume::FromMM(lo, hi)))
            return false;
        const btTransform& childTrans = cs.getChildTransform(i);
        const btTransform childWorld = org * childTrans;
        const btCollisionShape* child = cs.getChildShape(i);
        btVector3 lo0, hi0, lo1, hi1;
        child->getAabb(childWorld, lo0, hi0);
        volume->getAabb(self->getWorldTransform(), lo1, hi1);
        if (!TestAabbAgainstAabb2(lo0, hi0, lo1, hi1)) return false;
        btCollisionObjectWrapper volumeWrap(nullptr, volume, self, self->getWorldTransform(), -1, -1);
        btCollisionObjectWrapper compoundWrap(nullptr, &cs, o, org, -1, -1);
        btCollisionObjectWrapper childWrap(&compoundWrap, child, o, childWorld, childTrans, -1, i);
        struct Touch : btManifoldResult {
            // Contact points are only looked at, not stored, so the result works without a
            // manifold.
            Touch(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
            bool touching = false;
            void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
                if (depth <= 0) touching = true;
            }
        } result(&volumeWrap, &childWrap);
        auto* d = const_cast<btDispatcher*>(dispatcher);
        btCollisionAlgorithm* algo = d->findAlgorithm(&childWrap, &volumeWrap, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        if (!algo) return false;
        algo->processCollision(&childWrap, &volumeWrap, *info, &result);
        // The dispatcher allocated the algorithm from its own pool. It is therefore destroyed by
        // hand and given back there instead of deleted.
        algo->~btCollisionAlgorithm();
        d->freeCollisionAlgorithm(algo);
        return result.touching;
    }
    // The dispatcher's own say (two resting objects, objects told to ignore each other).
    bool meets(const btCollisionObject* o) const {
        return const_cast<btDispatcher*>(dispatcher)->needsCollision(self, o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the two objects in either order, so the one that is not the volume is
        // looked up, together with its own child index.
        if (w0->getCollisionObject() == self) hits.push_back({w1->getCollisionObject(), i1});
        else hits.push_back({w0->getCollisionObject(), i0});
        return 0;
    }
};
}  // namespace

void PhysicsWorld::Impl::findTriggers(std::vector<std::pair<int, PairState>>& events) {
    // First collects every pair a volume takes part in, then sorts out repeats, then walks the
    // result alongside the pairs of the last step to tell enter, stay and exit apart. The scratch
    // vectors belong to the world, so their memory is reused from step to step.
    auto& now = pairScratch;
    now.clear();
    // What a still volume can meet: the bodies and the volumes they carry (gathered once).
    std::vector<btCollisionObject*>& movers = moverScratch;
    movers.clear();
    bool moversFound = false;
    for (auto& rp : colliderRecs) {
        ColliderRec& r = *rp;
        if (r.dead || r.kind != ColliderRec::Kind::Trigger || !r.object || !r.collider) continue;
        VolumeCallback cb;
        cb.self = r.object.get();
        cb.dispatcher = &dispatcher;
        cb.info = &dyn.getDispatchInfo();
        if (r.shape->getShapeType() == BOX_SHAPE_PROXYTYPE) cb.selfBox = static_cast<const btBoxShape*>(r.shape.get());
        cb.selfMoves = r.body != nullptr;
        // A moving volume can also meet static colliders and still volumes, so it has to ask the
        // whole world.
        if (cb.selfMoves) {
            dyn.contactTest(r.object.get(), cb);
        } else {
            // A still volume meets only what moves: those few, instead of a walk of the whole
            // broadphase. The same ones the walk would pass to the callback: their broadphase
            // leaves overlap the volume's box.
            btVector3 lo, hi;
            r.shape->getAabb(r.object->getWorldTransform(), lo, hi);
            const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
            if (!moversFound) {
                for (auto& b : bodyRecs)
                    if (b->bt && b->inWorld) movers.push_back(b->bt.get());
                for (auto& c : colliderRecs)
                    if (c->object && c->body) movers.push_back(c->object.get());
                moversFound = true;
            }
            for (btCollisionObject* o : movers) {
                auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
                // A proxy that is not in the tree has no leaf to compare and is passed over.
                if (!proxy || !proxy->leaf || !Intersect(proxy->leaf->volume, box)) continue;
                if (cb.needsCollision(proxy)) dyn.contactPairTest(r.object.get(), o, cb);
            }
        }
        for (auto& [o, idx] : cb.hits) {
            Collider* other = resolve(o, idx);
            if (!other || other == r.collider) continue;
            if (!r.body && !bodyOf(o)) continue;  // two still colliders never meet
            Collider* a = r.collider;
            Collider* b = other;
            // Ordered by serial as contacts are, so two volumes that each find the other produce
            // the same key and merge below.
            if (a->impl()->serial > b->impl()->serial) std::swap(a, b);
            now.push_back({PairKey{a->impl()->serial, b->impl()->serial}, {a, b}});
        }
    }
    // Each pair once (a key names its two colliders), in key order.
    std::stable_sort(now.begin(), now.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    now.erase(std::unique(now.begin(), now.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
              now.end());
    // In key order: a pair that begins enters and stays; a pair that ends exits. The pairs kept
    // from the last step stay where they are, so a step with no change makes and frees nothing.
    auto it = now.begin();
    auto jt = triggers.begin();
    while (it != now.end() || jt != triggers.end()) {
        // Both lists are in key order, so one walk compares them. With 1-2 and 1-4 before and 1-3
        // and 1-4 now, 1-2 exits, 1-3 enters and stays, and 1-4 stays. Inserting into a map leaves
        // `jt` valid, so the walk goes on from the same place.
        if (jt == triggers.end() || (it != now.end() && it->first < jt->first)) {
            PairState s;
            s.a = it->second.first;
            s.b = it->second.second;
            events.push_back({0, s});
            events.push_back({1, s});
            triggers.emplace_hint(jt, it->first, std::move(s));
            ++it;
        } else if (it == now.end() || jt->first < it->first) {
            // An exit is reported only while both colliders still exist; the pair is forgotten
            // either way.
            if (jt->second.a && jt->second.b) events.push_back({2, jt->second});
            jt = triggers.erase(jt);
        } else {
            events.push_back({1, jt->second});
            ++it;
            ++jt;
        }
    }
}

namespace {

// Every live component of the collider's object, and of its body's object when that differs
// (`leaving`: also when that object is no longer active, for the exits of a collider that goes).
template <class F>
void sendTo(Collider* c, F&& f, bool leaving = false) {
    // The body's object is added only when it is another one, so a component hears each event once
    // even if collider and body share an object.
    GameObject* objs[2] = {&c->gameObject(), nullptr};
    if (Rigidbody* rb = c->attachedRigidbody(); rb && &rb->gameObject() != objs[0]) objs[1] = &rb->gameObject();
    for (GameObject* go : objs) {
        if (!go || go->destroyed() || (!leaving && !go->activeInHierarchy())) continue;
        // Works from a copy made of references. A callback may add, remove or destroy components,
        // which would upset a walk over the live list, so each entry is checked again just before
        // its turn.
        std::vector<Ref<Component>> comps;
        comps.reserve(go->components().size());
        for (auto& comp : go->components()) comps.push_back(comp.get());
        for (auto& comp : comps)
            if (comp && !comp->destroyed()) f(*comp);
    }
}

// Builds the view of one receiver: `other` is what it hit, and the caller passes velocity and
// normal already turned to the receiver's side.
Collision collisionFor(Collider& other, const vec3& relVel, const vec3& point, const vec3& normal) {
    Collision col;
    col.collider = &other;
    col.gameObject = &other.gameObject();
    col.rigidbody = other.attachedRigidbody();
    col.relativeVelocity = relVel;
    col.point = point;
    col.normal = normal;
    return col;
}

}  // namespace

// A collider that leaves the simulation (its object deactivated, the component disabled or
// destroyed) ends every pair it is in at once: both sides hear the exit, the leaving side too,
// so state kept from enters and stays (a flag set while inside a volume) never outlives it.
void PhysicsWorld::Impl::endPairs(Collider& c) {
    // The pairs are taken out of the maps before any callback runs. A callback may disable or
    // destroy another collider and so come back into this method, which would break a walk still
    // under way.
    std::vector<PairState> touching, inside;
    for (auto [map, out] : {std::pair{&contacts, &touching}, std::pair{&triggers, &inside}})
        for (auto it = map->begin(); it != map->end();) {
            if (it->second.a.get() == &c || it->second.b.get() == &c) {
                if (it->second.a && it->second.b) out->push_back(it->second);
                it = map->erase(it);
            } else {
                ++it;
            }
        }
    for (PairState& s : touching) {
        // Checked again before each side, because the callbacks just run may have destroyed either
        // collider.
        if (!s.a || !s.b) continue;
        Collision forA = collisionFor(*s.b, s.relVel, s.point, s.normal);
        // Only the collider that is going is reached while inactive; on the other side an inactive
        // object still hears nothing.
        sendTo(s.a.get(), [&](Component& k) { k.onCollisionExit(forA); }, s.a.get() == &c);
        if (!s.a || !s.b) continue;
        Collision forB = collisionFor(*s.a, -s.relVel, s.point, -s.normal);
        sendTo(s.b.get(), [&](Component& k) { k.onCollisionExit(forB); }, s.b.get() == &c);
    }
    for (PairState& s : inside)
        for (int side = 0; side < 2; ++side) {
            if (!s.a || !s.b) break;
            Collider* self = side == 0 ? s.a.get() : s.b.get();
            Collider* other = side == 0 ? s.b.get() : s.a.get();
            sendTo(self, [&](Component& k) { if (other) k.onTriggerExit(*other); }, self == &c);
        }
}

void PhysicsWorld::Impl::step(World& world, float dt) {
    // One fixed step. Structure comes before poses, since new objects need a record first; the
    // wheels come after the forces and the joint loads; velocities are noted just before Bullet
    // changes them; transforms are written before the callbacks, which then see the finished step.
    // Blending comes last.
    syncStructure();
    syncPoses();
    prepareBodies(dt);
    for (auto& bp : bodyRecs) bp->jointForce = bp->jointTorque = vec3(0);
    for (auto& j : jointRecs) {
        if (!j->constraint) continue;
        if (j->a) {
            // These are the joint loads of the previous step, summed per body, because this step's
            // do not exist until the solver has run. A body with two joints gets the sum of both.
            j->a->jointForce += toGl(j->feedback.m_appliedForceBodyA);
            j->a->jointTorque += toGl(j->feedback.m_appliedTorqueBodyA);
        }
        if (j->b) {
            j->b->jointForce += toGl(j->feedback.m_appliedForceBodyB);
            j->b->jointTorque += toGl(j->feedback.m_appliedTorqueBodyB);
        }
        j->feedback = btJointFeedback();  // the solver adds to it
    }
    for (auto& bp : bodyRecs)
        if (!bp->dead && bp->inWorld && !bp->wheels.empty()) solveWheels(*bp, dt);
    for (auto& bp : bodyRecs) {
        if (bp->dead || !bp->inWorld) continue;
        // Taken after the wheels and before the solver, so findContacts can report the speed at
        // which things met and not what was left after the impact.
        bp->preLin = toGl(bp->bt->getLinearVelocity());
        bp->preAng = toGl(bp->bt->getAngularVelocity());
        bp->preCom = toGl(bp->bt->getWorldTransform().getOrigin());
    }
    // With 0 substeps Bullet advances once by exactly `dt` and keeps no time of its own over; the
    // caller's fixed step is the only clock.
    dyn.stepSimulation(dt, 0, dt);
    writeBack();

    std::vector<std::pair<bool, PairState>> contactEvents;
    std::vector<std::pair<int, PairState>> triggerEvents;
    // Both lists are complete before the first callback, so nothing a callback does can disturb
    // the manifolds or the broadphase while they are being read.
    findContacts(contactEvents);
    findTriggers(triggerEvents);

    // Plain loop variables: a lambda may not capture a structured binding before C++20's
    // fix reached every compiler (clang 14, the browser build's).
    for (auto& event : contactEvents) {
        bool enter = event.first;
        PairState& s = event.second;
        // Events hold references, so an earlier callback that destroyed one of the colliders
        // simply makes the later events about it drop out.
        if (!s.a || !s.b) continue;
        Collision forA = collisionFor(*s.b, s.relVel, s.point, s.normal);
        sendTo(s.a.get(), [&](Component& c) { enter ? c.onCollisionEnter(forA) : c.onCollisionExit(forA); });
        if (!s.a || !s.b) continue;
        Collision forB = collisionFor(*s.a, -s.relVel, s.point, -s.normal);
        sendTo(s.b.get(), [&](Component& c) { enter ? c.onCollisionEnter(forB) : c.onCollisionExit(forB); });
    }
    for (auto& event : triggerEvents) {
        int kind = event.first;
        PairState& s = event.second;
        for (int side = 0; side < 2; ++side) {
            if (!s.a || !s.b) break;
            Collider* self = side == 0 ? s.a.get() : s.b.get();
            Collider* other = side == 0 ? s.b.get() : s.a.get();
            sendTo(self, [&](Component& c) {
                // Checked for each component, as one component's callback may destroy the other
                // collider before the next gets its turn.
                if (!other || other->destroyed()) return;
                if (kind == 0) c.onTriggerEnter(*other);
                else if (kind == 1) c.onTriggerStay(*other);
                else c.onTriggerExit(*other);
            });
        }
    }
    // Follows the callbacks, so a body they moved no longer matches its written pose and is left
    // where they put it.
    interpolate(world);
}

namespace {

// Where a segment first meets a Bullet box, in the box's own space: `o` + t `d` for t in [0, 1].
// Bullet rounds a box's edges and corners by its margin (`m`) inside its half extents, and its
// convex cast meets that rounded shape; so does this, exactly, without the cast's iterations
// (which stop within a millimetre of the surface). `h` is the half extents without the margin.
// From inside the rounding's shell a segment heading in meets it at 0, as the cast does; from
// deeper inside it meets nothing, as the cast does too.
bool segmentMeetsBox(const btVector3& o, const btVector3& d, const btVector3& h, btScalar m, btScalar& t,
                     btVector3& n) {
    // The vector from the nearest point of the inner box to `p`. It is zero inside that box, and
    // its length equals the margin exactly on the rounded surface, where it also points along the
    // normal.
    auto outside = [&](const btVector3& p) {
        btVector3 c(std::clamp(p.x(), -h.x(), h.x()), std::clamp(p.y(), -h.y(), h.y()), std::clamp(p.z(), -h.z(), h.z()));
        return p - c;
    };
    btVector3 off = outside(o);
    btScalar off2 = off.length2();
    if (off2 <= m * m) {
        if (off2 == 0 || off.dot(d) >= 0) return false;
        t = 0;
        n = off / std::sqrt(off2);
        return true;
    }
    // A value above 1 stands for no hit. Each piece below lies within the rounded box and together
    // they cover its surface, so the smallest entry among them is the true one.
    btScalar best = 2;
    // The three slabs: the core grown by the margin along one axis.
    for (int k = 0; k < 3; ++k) {
        btScalar lo = 0, hi = 1;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            btScalar e = h[a] + (a == k ? m : 0);
            // A segment parallel to this pair of faces cannot cross them, and dividing would fail:
            // it is either between them all the way or misses.
            if (d[a] == 0) {
                miss = o[a] < -e || o[a] > e;
                continue;
            }
            // The stretch of the segment between the two faces, cut down axis by axis. For a half
            // extent of 1, a start at -3 and a move of 4 this gives 0.5 to 1, so the face is met
            // half way along.
            btScalar t0 = (-e - o[a]) / d[a], t1 = (e - o[a]) / d[a];
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
            miss = lo > hi;
        }
        if (!miss && lo < best) best = lo;
    }
    if (m > 0) {
        // Smallest root in [0, best) of |p + t q|^2 = m^2 (in as many dimensions as used).
        auto sphere = [&](btScalar px, btScalar py, btScalar pz, btScalar qx, btScalar qy, btScalar qz) {
            // Solved with half of the usual linear term, so the factors 2 and 4 drop out. Only the
            // nearer root counts, as the start is known to be outside the surface; 2 again means
            // none.
            btScalar A = qx * qx + qy * qy + qz * qz;
            if (A == 0) return btScalar(2);
            btScalar B = px * qx + py * qy + pz * qz;
            btScalar C = px * px + py * py + pz * pz - m * m;
            btScalar disc = B * B - A * C;
            if (disc < 0) return btScalar(2);
            btScalar r = (-B - std::sqrt(disc)) / A;
            return r >= 0 ? r : btScalar(2);
        };
        // Twelve edges (rounded as cylinders), eight corners (as spheres).
        for (int a = 0; a < 3; ++a) {
            int b = (a + 1) % 3, c = (a + 2) % 3;
            for (int sb = -1; sb <= 1; sb += 2)
                for (int sc = -1; sc <= 1; sc += 2) {
                    // An edge is a circle seen along its axis, so the third dimension is zero. The
                    // hit counts only within the edge's length; beyond it the corner spheres take
                    // over.
                    btScalar r = sphere(o[b] - sb * h[b], o[c] - sc * h[c], 0, d[b], d[c], 0);
                    if (r < best && std::fabs(o[a] + r * d[a]) <= h[a]) best = r;
                }
        }
        for (int sx = -1; sx <= 1; sx += 2)
            for (int sy = -1; sy <= 1; sy += 2)
                for (int sz = -1; sz <= 1; sz += 2) {
                    btScalar r = sphere(o.x() - sx * h.x(), o.y() - sy * h.y(), o.z() - sz * h.z(), d.x(), d.y(), d.z());
                    if (r < best) best = r;
                }
    }
    if (!(best <= 1)) return false;
    t = best;
    btVector3 p = o + d * best;
    n = outside(p);
    btScalar len = n.length();
    if (!(len > 1e-9f)) {
        // On a face in float terms: the axis the point stands out along most.
        int axis = 0;
        btScalar most = -1;
        for (int k = 0; k < 3; ++k) {
            // Each coordinate is compared with its own half extent, so a long box does not favour
            // its long axis.
            btScalar v = std::fabs(p[k]) / std::max(h[k] + m, btScalar(1e-6));
            if (v > most) { most = v; axis = k; }
        }
        n = btVector3(0, 0, 0);
        n[axis] = p[axis] >= 0 ? 1 : -1;
        return true;
    }
    n /= len;
    return true;
}

// The ray test of btCollisionWorld, with boxes (on their own or every child of a compound) met
// by segmentMeetsBox instead of the convex cast; other shapes go through Bullet as before.
struct BoxAwareRay : btBroadphaseRayCallback {
    btVector3 from, to;
    btTransform fromT, toT;
    btCollisionWorld::RayResultCallback& cb;

    BoxAwareRay(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& result)
        : from(a), to(b), cb(result) {
        fromT.setIdentity();
        fromT.setOrigin(a);
        toT.setIdentity();
        toT.setOrigin(b);
        // The ends must differ, since the direction is normalized. The fields set below are what
        // the broadphase reads to walk its tree: for a ray of length 2 straight down z they are an
        // inverse of -1 and a sign of 1 on z, and a limit of 2.
        btVector3 dir = (b - a).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(b - a);
    }

    // Reports the box's hit to the callback as the convex cast would.
    void box(btCollisionObject* o, const btBoxShape& shape, const btTransform& t, int child) {
        btVector3 lo = t.invXform(from);
        // Turned but not normalized, so a fraction along the local segment is the same fraction
        // along the world one and needs no conversion.
        btVector3 ld = t.getBasis().transpose() * (to - from);
        btScalar f;
        btVector3 n;
        if (!segmentMeetsBox(lo, ld, shape.getHalfExtentsWithoutMargin(), shape.getMargin(), f, n)) return;
        if (!(f < cb.m_closestHitFraction)) return;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        // Bullet reports the child of a compound through the triangle index, and the callback in
        // raycast reads it from there. A lone box passes no shape info, which the callback takes
        // as -1.
        info.m_triangleIndex = child;
        btCollisionWorld::LocalRayResult r(o, child >= 0 ? &info : nullptr, t.getBasis() * n, f);
        cb.addSingleResult(r, true);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        // Nothing can be nearer than a hit at the very start, so false ends the search.
        if (cb.m_closestHitFraction == btScalar(0)) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!cb.needsCollision(o->getBroadphaseHandle())) return true;
        const btCollisionShape* sh = o->getCollisionShape();
        const btTransform& t = o->getWorldTransform();
        if (sh->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            box(o, *static_cast<const btBoxShape*>(sh), t, -1);
            return true;
        }
        if (sh->isCompound()) {
            auto* cs = static_cast<const btCompoundShape*>(sh);
            // Mixed compounds go to Bullet whole, so one object is not tested partly here and
            // partly there.
            bool boxes = true;
            for (int i = 0; i < cs->getNumChildShapes() && boxes; ++i)
                boxes = cs->getChildShape(i)->getShapeType() == BOX_SHAPE_PROXYTYPE;
            if (boxes) {
                for (int i = 0; i < cs->getNumChildShapes(); ++i)
                    box(o, *static_cast<const btBoxShape*>(cs->getChildShape(i)), t * cs->getChildTransform(i), i);
                return true;
            }
        }
        btCollisionWorld::rayTestSingle(fromT, toT, o, sh, t, cb);
        return true;
    }
};

}  // namespace

// Collects the proxies whose boxes meet one region, so that several rays within it can share a
// single walk through raycast's `among`. On false the list may be incomplete and must not be used;
// the caller has to go through the broadphase instead.
bool PhysicsWorld::Impl::castCandidates(const btVector3& lo, const btVector3& hi, std::vector<btDbvtProxy*>& out) const {
    out.clear();
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return false;
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    const btDbvtNode* stack[128];
    // The broadphase keeps moving and resting proxies in separate trees, and both have to be
    // searched.
    for (const btDbvt& set : broadphase.m_sets) {
        if (!set.m_root) continue;
        int depth = 0;
        stack[depth++] = set.m_root;
        while (depth) {
            const btDbvtNode* n = stack[--depth];
            if (!Intersect(n->volume, box)) continue;
            if (n->isleaf()) {
                out.push_back(static_cast<btDbvtProxy*>(n->data));
            } else if (depth + 2 > int(std::size(stack))) {
                return false;  // deeper than any tree of ours: let the broadphase walk it
            } else {
                // The broadphase's walk pushes both children and takes the second first.
                stack[depth++] = n->childs[0];
                stack[depth++] = n->childs[1];
            }
        }
    }
    return true;
}

bool PhysicsWorld::Impl::raycast(const vec3& from, const vec3& to, RaycastHit& hit, bool hitTriggers,
                                 const btCollisionObject* skip, float length,
                                 const std::vector<btDbvtProxy*>* among) const {
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
        const PhysicsWorld::Impl* w = nullptr;
        bool triggers = false;
        const btCollisionObject* skip = nullptr;
        int child = -1;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o == skip) return false;
            auto* r = static_cast<Rec*>(o->getUserPointer());
            if (!r || r->dead) return false;
            if (!triggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
            return true;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& rr, bool normalInWorld) override {
            int idx = rr.m_localShapeInfo ? rr.m_localShapeInfo->m_triangleIndex : -1;
            // A collider removed since the last sync may still be in Bullet. Returning the present
            // fraction ignores it and lets the ray go on to what lies behind.
            if (!w->resolve(rr.m_collisionObject, idx)) return m_closestHitFraction;
            btScalar f = ClosestRayResultCallback::addSingleResult(rr, normalInWorld);
            // The base class does not keep the child index, yet resolve and the exact normal below
            // both need it for the nearest hit.
            child = idx;
            return f;
        }
    };
    Callback cb(toBt(from), toBt(to));
    cb.w = this;
    cb.triggers = hitTriggers;
    cb.skip = skip;
    // The default sub-simplex cast wobbles by millimetres on large boxes; wheels feel that. Boxes,
    // the usual case, skip the cast altogether.
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    BoxAwareRay ray(toBt(from), toBt(to), cb);
    if (among) {
        // The test the broadphase's walk puts each leaf to (a leaf's boxes above it hold its
        // box, so they pass whenever it does).
        const btVector3 origin = toBt(from);
        for (btDbvtProxy* p : *among) {
            btVector3 bounds[2] = {p->leaf->volume.Mins(), p->leaf->volume.Maxs()};
            btScalar tmin = 1;
            if (btRayAabb2(origin, ray.m_rayDirectionInverse, ray.m_signs, bounds, tmin, 0, ray.m_lambda_max))
                ray.process(p);
        }
    } else {
        const_cast<btDbvtBroadphase&>(broadphase).rayTest(toBt(from), toBt(to), ray);
    }
    if (!cb.hasHit()) {
        hit = RaycastHit{};
        return false;
    }
    hit.point = toGl(cb.m_hitPointWorld);
    vec3 n = toGl(cb.m_hitNormalWorld);
    float len = glm::length(n);
    hit.normal = len > 0 ? n / len : kUp;
    // The convex cast's normal is a little off on boxes and spheres; a floor that tilts by a
    // ten-thousandth would roll a free car away. Those two have exact normals.
    {
        const btCollisionObject* o = cb.m_collisionObject;
        btTransform t = o->getWorldTransform();
        const btCollisionShape* sh = o->getCollisionShape();
        if (sh->isCompound()) {
            auto* cs = static_cast<const btCompoundShape*>(sh);
            int i = cb.child;
            // Uses the same fallback to the first child as resolve, so the normal and the reported
            // collider come from the same shape.
            if (i < 0 || i >= cs->getNumChildShapes()) i = 0;
            if (cs->getNumChildShapes() > 0) {
                t = t * cs->getChildTransform(i);
                sh = cs->getChildShape(i);
            }
        }
        btVector3 hp = cb.m_hitPointWorld;
        if (sh->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            btVector3 he = static_cast<const btBoxShape*>(sh)->getHalfExtentsWithMargin();
            btVector3 lp = t.invXform(hp);
            int axis = 0;
            float best = -1;
            for (int k = 0; k < 3; ++k) {
                // The face hit is the one the point stands out to most: for half extents (1, 0.5,
                // 2) and a local point (0.3, 0.5, 1) the shares are 0.3, 1 and 0.5, so it is a y
                // face.
                float v = std::fabs(lp[k]) / std::max(he[k], btScalar(1e-6));
                if (v > best) { best = v; axis = k; }
            }
            btVector3 ln(0, 0, 0);
            ln[axis] = lp[axis] >= 0 ? 1 : -1;
            vec3 exact = toGl(t.getBasis() * ln);
            // Taken only within about 26 degrees of the normal found by the cast. A hit on a
            // rounded edge may lean 45 degrees, a dot product of 0.71, and keeps its own normal.
            if (glm::dot(exact, hit.normal) > 0.9f) hit.normal = exact;
        } else if (sh->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
            vec3 d = toGl(hp - t.getOrigin());
            float dl = glm::length(d);
            if (dl > 1e-6f && glm::dot(d / dl, hit.normal) > 0.9f) hit.normal = d / dl;
        }
    }
    // The fraction runs from 0 to 1 along the segment, so 0.25 of a 40 unit ray is 10. `length`
    // has to be the distance between the two ends.
    hit.distance = cb.m_closestHitFraction * length;
    hit.collider = resolve(cb.m_collisionObject, cb.child);
    return hit.collider != nullptr;
}

// ---- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(*this)) { order = -50; }
// Defined here and not in the header, because destroying the unique_ptr needs the full type of
// Impl.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::fixedStep(World& world, float dt) {
    // A step of zero, below zero, NaN or infinity is skipped whole; no events are sent and
    // gathered forces wait for the next valid step.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    impl_->step(world, dt);
}

// Frames can come more often than steps, so the blend is worked out afresh for each frame from the
// same two step poses.
void PhysicsWorld::frameBegin(World& world) { impl_->interpolate(world); }

bool PhysicsWorld::raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance,
                           bool hitTriggers) const {
    return raycastPast(nullptr, origin, direction, hit, maxDistance, hitTriggers);
}

bool PhysicsWorld::raycastPast(const Rigidbody* ignore, const vec3& origin, const vec3& direction, RaycastHit& hit,
                               float maxDistance, bool hitTriggers) const {
    // The hit is reset first, so a call that fails leaves no old data in it. The direction need
    // not be of unit length, but zero or non-finite input finds nothing. Distances are cut to 1e6.
    hit = RaycastHit{};
    float len = glm::length(direction);
    if (!(len > 1e-9f) || !std::isfinite(len) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
        !std::isfinite(origin.z))
        return false;
    float dist = std::min(finiteOr(maxDistance, 1e6f), 1e6f);
    if (!(dist > 0)) return false;
    // Lets a cast find colliders added since the last step. Poses are not synced here, so an
    // existing object that game code has just moved is still met at its old place.
    impl_->syncStructure();
    // Every non-trigger collider of a body is a child of its one Bullet object.
    const btCollisionObject* skip = nullptr;
    // Only this one object is skipped: trigger volumes carried by the ignored body are objects of
    // their own and are still met when `hitTriggers` is set. A body without a record skips
    // nothing.
    if (ignore && ignore->impl() && ignore->impl()->rec) skip = ignore->impl()->rec->bt.get();
    // The direction is brought to unit length and then stretched: (0, 0, 5) with a distance of 10
    // ends 10 units along z.
    return impl_->raycast(origin, origin + direction / len * dist, hit, hitTriggers, skip, dist);
}

bool PhysicsWorld::linecast(const vec3& from, const vec3& to, RaycastHit& hit, bool hitTriggers) const {
    // Two equal points give a direction of zero length, which raycastPast turns down, so the
    // result is false with an empty hit.
    return raycast(from, to - from, hit, glm::length(to - from), hitTriggers);
}

}  // namespace eng
