// The physics components: what game code reads and writes; Bullet state lives in the world.
#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace eng {

using namespace phys;

namespace {
// Each component keeps its settings and pending input in its Impl and passes them on to Bullet
// once the physics world has given it a record. Bodies and colliders register in onEnable and
// leave in onDisable, onDestroy or the destructor, while joints register in start. Velocity calls
// act on the live Bullet body when there is one and on the stored values otherwise; Force and
// Acceleration inputs only add up in the Impl until a step uses them. Changing the kinematic flag
// or the centre of mass marks the record for a rebuild instead of altering Bullet at once. Wheel
// queries read results left in the Impl.
PhysicsWorld* physicsOf(Component& c) { return c.world().service<PhysicsWorld>(); }
// Cleans each component on its own, so (NaN, 2, infinity) becomes (0, 2, 0) and the good value
// survives.
vec3 finite(const vec3& v) {
    return vec3(finiteOr(v.x, 0), finiteOr(v.y, 0), finiteOr(v.z, 0));
}
}  // namespace

// ---- Rigidbody -------------------------------------------------------------------------------

Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>()) {}
// Covers a body that is still registered when it is destroyed. The flag is true here and in
// onDestroy but false in onDisable, which lets removeBody tell destruction from a disable.
Rigidbody::~Rigidbody() {
    if (impl_->registered && impl_->pw) impl_->pw->impl()->removeBody(this, true);
}

void Rigidbody::awake() {}

// Without a physics service the body stays unregistered, and the accessors below keep working on
// the stored values.
void Rigidbody::onEnable() {
    impl_->pw = physicsOf(*this);
    if (impl_->pw && !impl_->registered) impl_->pw->impl()->addBody(this);
}
void Rigidbody::onDisable() {
    if (impl_->pw && impl_->registered) impl_->pw->impl()->removeBody(this, false);
}
void Rigidbody::onDestroy() {
    if (impl_->pw && impl_->registered) impl_->pw->impl()->removeBody(this, true);
}

bool Rigidbody::isKinematic() const { return impl_->kinematic; }
void Rigidbody::setKinematic(bool kinematic) {
    // Setting the same value again must not cost a rebuild.
    if (impl_->kinematic == kinematic) return;
    impl_->kinematic = kinematic;
    if (impl_->rec) {
        impl_->rec->needsRebuild = true;
        if (impl_->pw) impl_->pw->impl()->dirty = true;
    }
}

vec3 Rigidbody::velocity() const {
    if (impl_->rec && impl_->rec->bt) return toGl(impl_->rec->bt->getLinearVelocity());
    return impl_->velocity;
}
void Rigidbody::setVelocity(const vec3& v) {
    vec3 f = finite(v);
    impl_->velocity = f;
    // Bullet is left alone for a kinematic body; only the stored value changes.
    if (impl_->rec && impl_->rec->bt && !impl_->kinematic) {
        impl_->rec->bt->setLinearVelocity(toBt(f));
        // Setting a velocity does not wake a sleeping Bullet body, so it has to be activated
        // explicitly.
        impl_->rec->bt->activate(true);
    }
}
vec3 Rigidbody::angularVelocity() const {
    if (impl_->rec && impl_->rec->bt) return toGl(impl_->rec->bt->getAngularVelocity());
    return impl_->angular;
}
void Rigidbody::setAngularVelocity(const vec3& w) {
    vec3 f = finite(w);
    impl_->angular = f;
    if (impl_->rec && impl_->rec->bt && !impl_->kinematic) {
        impl_->rec->bt->setAngularVelocity(toBt(f));
        impl_->rec->bt->activate(true);
    }
}

vec3 Rigidbody::centerOfMass() const {
    // Until game code sets a centre, the one held in the record is reported; with no record
    // either, it is the zero default.
    if (impl_->rec && !impl_->comSet) return impl_->rec->com;
    return impl_->com;
}
void Rigidbody::setCenterOfMass(const vec3& local) {
    vec3 com = finite(local);
    // The comSet test matters: a first explicit (0, 0, 0) equals the default but must still
    // replace the record's own centre.
    if (impl_->comSet && com == impl_->com) return;  // re-basing the body is not free
    impl_->com = com;
    impl_->comSet = true;
    if (impl_->rec) {
        impl_->rec->needsRebuild = true;
        if (impl_->pw) impl_->pw->impl()->dirty = true;
    }
}
vec3 Rigidbody::worldCenterOfMass() const {
    // Bullet places a body's origin at its centre of mass, so the simulated pose answers directly.
    // Outside the world it is worked out from the transform.
    if (impl_->rec && impl_->rec->bt && impl_->rec->inWorld)
        return toGl(impl_->rec->bt->getWorldTransform().getOrigin());
    return transform().position() + transform().rotation() * centerOfMass();
}
vec3 Rigidbody::pointVelocity(const vec3& p) const {
    // Rigid motion: v + w x r. Spinning at (0, 2, 0) rad/s, a point 3 units along x from the
    // centre gains (0, 0, -6).
    return velocity() + glm::cross(angularVelocity(), p - worldCenterOfMass());
}

void Rigidbody::addForce(const vec3& force, ForceMode mode) {
    vec3 f = finite(force);
    // The floor keeps the impulse division finite for a zero or negative mass; a non-finite mass
    // counts as 1.
    float m = std::max(finiteOr(mass, 1), 1e-6f);
    switch (mode) {
    case ForceMode::Force: impl_->force += f; break;
    case ForceMode::Acceleration: impl_->force += f * m; break;
    // Impulses take effect at once rather than at the next step: 10 on a mass of 2 adds 5 to the
    // velocity. An Acceleration of 3 on the same body instead queues a force of 6.
    case ForceMode::Impulse: setVelocity(velocity() + f / m); break;
    case ForceMode::VelocityChange: setVelocity(velocity() + f); break;
    }
    if (impl_->rec && impl_->rec->bt) impl_->rec->bt->activate(true);
}
void Rigidbody::addRelativeForce(const vec3& localForce, ForceMode mode) {
    addForce(transform().rotation() * localForce, mode);
}
void Rigidbody::addForceAtPosition(const vec3& force, const vec3& worldPoint, ForceMode mode) {
    vec3 f = finite(force);
    // The lever arm runs from the centre of mass, so a force through that point adds no torque.
    vec3 r = finite(worldPoint) - worldCenterOfMass();
    addForce(f, mode);
    addTorque(glm::cross(r, f), mode);
}
void Rigidbody::addTorque(const vec3& torque, ForceMode mode) {
    vec3 t = finite(torque);
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        // Acceleration ignores inertia only approximately: scaled by mass like the linear case.
        impl_->torque += mode == ForceMode::Force ? t : t * std::max(finiteOr(mass, 1), 1e-6f);
    } else if (impl_->rec && impl_->rec->bt && !impl_->kinematic) {
        btRigidBody& b = *impl_->rec->bt;
        // An impulse goes through the world-space inverse inertia, while a velocity change is used
        // as given. The angular factor then scales each axis, so a factor of 0 keeps that axis
        // from turning.
        btVector3 dw = mode == ForceMode::Impulse ? b.getInvInertiaTensorWorld() * toBt(t) : toBt(t);
        b.setAngularVelocity(b.getAngularVelocity() + dw * b.getAngularFactor());
        b.activate(true);
    } else {
        // With no dynamic Bullet body to supply an inertia, mass stands in for it: an impulse of 6
        // on a mass of 3 adds 2 rad/s.
        impl_->angular += mode == ForceMode::VelocityChange ? t : t / std::max(finiteOr(mass, 1), 1e-6f);
    }
    if (impl_->rec && impl_->rec->bt) impl_->rec->bt->activate(true);
}

void Rigidbody::setPose(const vec3& position, const quat& rotation) {
    vec3 p = finite(position);
    quat q = glm::normalize(rotation);
    if (!std::isfinite(q.w) || !std::isfinite(q.x)) q = quat(1, 0, 0, 0);
    transform().setPositionAndRotation(p, q);
    // Counted even without a record; the transform and Bullet both receive the same cleaned pose.
    ++impl_->teleports;
    if (impl_->rec && impl_->pw) impl_->pw->impl()->setBodyPose(*impl_->rec, p, q);
}

unsigned Rigidbody::teleports() const { return impl_->teleports; }

void Rigidbody::wakeUp() {
    if (impl_->rec && impl_->rec->bt) impl_->rec->bt->activate(true);
}

// ---- Colliders -------------------------------------------------------------------------------

Collider::Collider() : impl_(std::make_unique<Impl>()) {}
Collider::~Collider() {
    if (impl_->registered && impl_->pw) impl_->pw->impl()->removeCollider(this, true);
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject().getComponentInParent<Rigidbody>(); }

void Collider::onEnable() {
    impl_->pw = physicsOf(*this);
    if (impl_->pw && !impl_->registered) impl_->pw->impl()->addCollider(this);
}
void Collider::onDisable() {
    if (impl_->pw && impl_->registered) impl_->pw->impl()->removeCollider(this, false);
}
void Collider::onDestroy() {
    if (impl_->pw && impl_->registered) impl_->pw->impl()->removeCollider(this, true);
}

float WheelFrictionCurve::evaluate(float slip) const {
    float s = std::fabs(finiteOr(slip, 0));
    float es = std::max(finiteOr(extremumSlip, 0.4f), 1e-4f);
    float ev = std::max(finiteOr(extremumValue, 1), 0.f);
    // Keeps the asymptote from falling below the extremum, so the blend, reached only between the
    // two, divides by a positive span.
    float as = std::max(finiteOr(asymptoteSlip, 0.8f), es + 1e-4f);
    float av = std::max(finiteOr(asymptoteValue, 0.5f), 0.f);
    float k = std::max(finiteOr(stiffness, 1), 0.f);
    float mu;
    if (s <= es) mu = ev * s / es;
    else if (s >= as) mu = av;
    else {
        // Smooth fall from the extremum to the asymptote.
        float t = (s - es) / (as - es);
        t = t * t * (3 - 2 * t);
        mu = ev + (av - ev) * t;
    }
    return mu * k;
}

float WheelCollider::rpm() const { return impl_->omega * 60.f / (2.f * float(M_PI)); }
bool WheelCollider::isGrounded() const { return impl_->grounded; }
float WheelCollider::sprungMass() const { return impl_->sprungMass; }

bool WheelCollider::getGroundHit(WheelHit& hit) const {
    // An empty collider reference counts as no contact, and the output is reset so the caller
    // keeps no stale hit.
    if (!impl_->grounded || !impl_->hitCollider) {
        hit = WheelHit{};
        return false;
    }
    hit = impl_->hit;
    hit.collider = impl_->hitCollider.get();
    return true;
}

void WheelCollider::getWorldPose(vec3& position, quat& rotation) const {
    // From the shown (interpolated) transform, so the visible wheel stays with the shown body.
    const Transform& t = transform();
    vec3 p = t.position();
    quat q = t.rotation();
    float r = std::max(finiteOr(radius, 0.5f), 0.01f);
    float d = std::max(finiteOr(suspensionDistance, 0.3f), 0.f);
    // Negative travel means no step has run yet, so the wheel is shown fully extended. Otherwise
    // travel is capped: 0.5 with a suspension distance of 0.3 gives 0.3.
    float travel = impl_->travel < 0 ? d : std::min(impl_->travel, d);
    (void)r;
    vec3 up = q * kUp;
    position = p + q * center - up * travel;
    float steer = finiteOr(steerAngle, 0);
    // The rightmost rotation applies first: spin about the axle, then steer, then the body's
    // rotation. Swapping spin and steer would make the steering axis roll with the wheel.
    rotation = q * angleAxis(steer, kUp) * angleAxis(impl_->spinDeg, kRight);
}

// ---- Joint -----------------------------------------------------------------------------------

Joint::Joint() : impl_(std::make_unique<Impl>()) {}
Joint::~Joint() {
    if (impl_->pw && impl_->rec) impl_->pw->impl()->removeJoint(this);
}
void Joint::start() {
    impl_->pw = physicsOf(*this);
    // The record pointer doubles as the registered flag, so a joint that already has one is not
    // added twice.
    if (impl_->pw && !impl_->rec) impl_->pw->impl()->addJoint(this);
}
void Joint::onDestroy() {
    if (impl_->pw && impl_->rec) impl_->pw->impl()->removeJoint(this);
}

}  // namespace eng
