// Ray-cast wheels: a spring-damper suspension and tyre friction solved as impulses on the body.
//
// Each step, per wheel: cast down the suspension, push the body with k x + c x', then solve the
// tyre with a few sequential-impulse passes over all wheels of the body. The tyre's linear
// region (the friction curve up to its extremum) is an implicit damper on the slip velocity, so
// it is stable at any speed; past the extremum the force follows the curve. A wheel whose brake
// can hold it is locked to the body; below a walking pace the contact sticks (static friction),
// which is what holds a braked car on a slope without creeping or jitter.
#include "engine/physics/world_impl.h"

#include <cfloat>

namespace eng {

using namespace phys;

namespace {

constexpr float kSlipSpeed = 1.0f;   // m/s: slips are measured against at least this speed
constexpr float kStickSpeed = 0.3f;  // m/s: slower contacts stick
constexpr float kAnchorPull = 0.2f;   // share of a sticking contact's drift undone per step
constexpr float kAnchorReach = 0.05f; // m: a contact dragged farther than this takes hold anew
constexpr int kPasses = 8;
constexpr float kMaxTorque = 1e7f;   // N m; inputs beyond this are treated as this
constexpr float kMaxBrake = 1e9f;    // any larger brake torque only locks the wheel

float clampFinite(float v, float lo, float hi, float fallback) {
    if (std::isnan(v)) return fallback;
    return std::min(std::max(v, lo), hi);  // infinities clamp to the bounds
}

vec3 velocityAt(const btRigidBody* b, const vec3& p) {
    if (!b) return vec3(0);
    btVector3 r = toBt(p) - b->getCenterOfMassPosition();
    return toGl(b->getLinearVelocity() + b->getAngularVelocity().cross(r));
}

/// Velocity change at `p` along `d` from a unit impulse along `d` at `p`.
/// ... or, with `measured`, the change at `measured` from a unit impulse at `p`.
float responseAt(const btRigidBody* b, const vec3& p, const vec3& d, const vec3* measured = nullptr) {
    if (!b || b->getInvMass() == 0) return 0;
    btVector3 r = toBt(p) - b->getCenterOfMassPosition();
    btVector3 rm = measured ? toBt(*measured) - b->getCenterOfMassPosition() : r;
    btVector3 dir = toBt(d);
    btVector3 lin = dir * b->getLinearFactor() * b->getInvMass();
    btVector3 ang = (b->getInvInertiaTensorWorld() * r.cross(dir * b->getLinearFactor())) * b->getAngularFactor();
    return (lin + ang.cross(rm)).dot(dir);
}

void push(btRigidBody* b, const vec3& impulse, const vec3& p) {
    if (!b || b->getInvMass() == 0) return;
    b->applyImpulse(toBt(impulse), toBt(p) - b->getCenterOfMassPosition());
}

struct Row {
    WheelCollider* w;
    Collider::Impl* s;
    btRigidBody* ground = nullptr;
    vec3 app{0}, point{0}, normal{0}, fwd{0}, side{0};
    float load = 0, r = 0.5f, inertia = 1;
    float latMass = 0, latTarget = 0, latLimit = 0, latAcc = 0;
    bool locked = false;
    float longMass = 0, longTarget = 0, longLimit = 0, longAcc = 0, brakeCap = FLT_MAX, frictionCap = 0;
    float omega = 0;
    vec3 drift{0};  // contact point minus its anchor, along the ground
};

}  // namespace

void PhysicsWorld::Impl::updateSprungMasses(BodyRec& b) {
    // Split the body's weight so the wheels balance it about its centre of mass: the smallest
    // spread of masses m_i with sum m_i = M and sum m_i (x_i, z_i) = 0 (relative to the centre).
    size_t n = b.wheels.size();
    float M = b.mass > 0 ? b.mass : 1;
    std::vector<float> m(n, M / float(n));
    double sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0;
    std::vector<vec3> rel(n);
    for (size_t i = 0; i < n; ++i) {
        rel[i] = b.wheels[i]->impl()->localPos - b.com;
        sx += rel[i].x; sz += rel[i].z;
        sxx += rel[i].x * rel[i].x; szz += rel[i].z * rel[i].z; sxz += rel[i].x * rel[i].z;
    }
    // Unknowns c, lx, lz with m_i = c + lx x_i + lz z_i.
    double A[3][3] = {{double(n), sx, sz}, {sx, sxx, sxz}, {sz, sxz, szz}};
    double rhs[3] = {M, 0, 0};
    auto det3 = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double d = det3(A);
    if (n >= 3 && std::fabs(d) > 1e-9) {
        double sol[3];
        for (int k = 0; k < 3; ++k) {
            double Ak[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) Ak[i][j] = j == k ? rhs[i] : A[i][j];
            sol[k] = det3(Ak) / d;
        }
        double total = 0;
        for (size_t i = 0; i < n; ++i) {
            m[i] = float(std::max(0.0, sol[0] + sol[1] * rel[i].x + sol[2] * rel[i].z));
            total += m[i];
        }
        if (total > 0)
            for (auto& v : m) v = float(v * M / total);
        else
            std::fill(m.begin(), m.end(), M / float(n));
    }
    for (size_t i = 0; i < n; ++i) b.wheels[i]->impl()->sprungMass = m[i];
}

namespace {

/// Each wheel's pose in the body's frame, from the objects as shown (the game may have moved a
/// wheel object since the last step).
void recordWheelPoses(BodyRec& b) {
    vec3 shownPos;
    quat shownRot;
    worldPose(b.rb->transform(), shownPos, shownRot);
    quat shownInv = glm::inverse(shownRot);
    for (WheelCollider* w : b.wheels) {
        auto& s = *w->impl();
        vec3 p; quat q;
        worldPose(w->transform(), p, q);
        s.localPos = shownInv * (p - shownPos);
        s.localRot = shownInv * q;
    }
}

/// A contact slower than kStickSpeed keeps its anchor on the collider while it stays near it;
/// row.drift is how far it has been dragged from there.
void holdAnchor(Row& row, WheelCollider::Impl& s, const RaycastHit& hit, btRigidBody* body) {
    btRigidBody* ground = row.ground;
    vec3 vc = velocityAt(body, hit.point) - velocityAt(ground, hit.point);
    vc -= row.normal * glm::dot(vc, row.normal);
    bool stick = glm::length(vc) < kStickSpeed && hit.collider;
    if (stick && s.anchored && s.anchorOn.get() == hit.collider) {
        vec3 d = hit.point - hit.collider->transform().transformPoint(s.anchor);
        d -= row.normal * glm::dot(d, row.normal);
        if (glm::length(d) <= kAnchorReach) row.drift = d;
        else s.anchored = false;
    } else if (!stick) {
        s.anchored = false;
    }
    if (stick && !s.anchored) {
        s.anchored = true;
        s.anchor = hit.collider->transform().inverseTransformPoint(hit.point);
        s.anchorOn = hit.collider;
    }
}

/// Where a wheel's suspension is cast from, along which axis and how far.
struct Cast {
    vec3 top{0}, up{0};
    quat Q{1, 0, 0, 0};
    float len = 0;
};
Cast castOf(const WheelCollider& w, const vec3& bodyPos, const quat& bodyRot) {
    const auto& s = *w.impl();
    Cast c;
    const float r = clampFinite(w.radius, 0.01f, 100.f, 0.5f);
    const float D = clampFinite(w.suspensionDistance, 0.f, 100.f, 0.3f);
    vec3 P = bodyPos + bodyRot * s.localPos;
    c.Q = bodyRot * s.localRot;
    c.up = c.Q * kUp;
    c.top = P + c.Q * w.center;
    c.len = D + r;
    return c;
}

/// Casts one wheel's suspension and fills its row: the spring's load, the contact frame, the
/// sticking anchor and the wheel's spin before the tyre acts. False for a wheel in the air, which
/// then spins freely. `among`: every broadphase leaf the body's casts can meet.
bool contact(PhysicsWorld::Impl& world, btRigidBody* body, WheelCollider* w, const Cast& cast,
             const std::vector<btDbvtProxy*>* among, const btVector3& dvLin, const btVector3& dvAng, float dt,
             Row& out) {
    auto& s = *w->impl();
    const float r = clampFinite(w->radius, 0.01f, 100.f, 0.5f);
    const float D = clampFinite(w->suspensionDistance, 0.f, 100.f, 0.3f);
    const float k = clampFinite(w->suspensionSpring.spring, 0.f, 1e9f, 0.f);
    const float c = clampFinite(w->suspensionSpring.damper, 0.f, 1e9f, 0.f);
    const float fad = clampFinite(w->forceAppPointDistance, -100.f, 100.f, 0.f);
    const float wheelMass = clampFinite(w->mass, 0.01f, 1e6f, 20.f);
    const float inertia = 0.5f * wheelMass * r * r;
    const float motor = clampFinite(w->motorTorque, -kMaxTorque, kMaxTorque, 0.f);
    const float brake0 = clampFinite(w->brakeTorque, 0.f, kMaxBrake, 0.f);
    const float rolling = clampFinite(w->rollingResistance, 0.f, 1.f, 0.f);
    const float damping = clampFinite(w->wheelDampingRate, 0.f, 1e6f, 0.f);
    const float steer = clampFinite(w->steerAngle, -360.f, 360.f, 0.f);

    const quat& Q = cast.Q;
    const vec3& up = cast.up;
    const vec3& top = cast.top;
    const float len = cast.len;
    RaycastHit hit;
    bool got = len > 0 && world.raycast(top, top - up * len, hit, false, body, len, among);
    if (!got) {
        // In the air the wheel spins freely: motor, brake and bearing damping only.
        s.grounded = false;
        s.anchored = false;
        s.hit = WheelHit{};
        s.hitCollider = nullptr;
        s.travel = D;
        s.omega += motor * dt / inertia;
        float slow = (brake0 + damping * std::fabs(s.omega)) * dt / inertia;
        s.omega = std::fabs(s.omega) <= slow ? 0.f : s.omega - std::copysign(slow, s.omega);
        s.spinDeg = std::fmod(s.spinDeg + s.omega * dt * kRad2Deg, 360.f);
        return false;
    }
    s.grounded = true;
    s.hitCollider = hit.collider;
    s.travel = std::clamp(hit.distance - r, 0.f, D);
    float x = len - hit.distance;  // compression from full extension
    BodyRec* gb = nullptr;
    if (hit.collider) {
        Rigidbody* grb = hit.collider->attachedRigidbody();
        gb = grb ? grb->impl()->rec : nullptr;
    }
    btRigidBody* ground = gb && gb->bt && gb->inWorld && !gb->dead ? gb->bt.get() : nullptr;

    // The spring sees this step's velocity, without the prediction added for the tyres.
    vec3 predicted = toGl(dvLin + dvAng.cross(toBt(top) - body->getCenterOfMassPosition()));
    vec3 vRel = velocityAt(body, top) - predicted - velocityAt(ground, hit.point);
    float xdot = -glm::dot(vRel, up);
    float force = k * x + c * xdot;
    if (x > D) force += std::max(10.f * k, 1e5f) * (x - D);  // bump stop past full travel
    force = std::max(force, 0.f);

    Row& row = out;
    row.w = w;
    row.s = &s;
    row.ground = ground;
    row.point = hit.point;
    row.normal = hit.normal;
    row.app = hit.point + up * fad;
    row.load = force;
    row.r = r;
    row.inertia = inertia;

    vec3 f0 = Q * (angleAxis(steer, kUp) * kForward);
    vec3 fwd = f0 - row.normal * glm::dot(f0, row.normal);
    if (glm::length(fwd) < 1e-4f) fwd = Q * kForward;
    row.fwd = glm::normalize(fwd);
    row.side = glm::normalize(glm::cross(row.normal, row.fwd));

    holdAnchor(row, s, hit, body);

    // Rolling resistance works as a brake in proportion to the load: a small push on a
    // standing wheel (a trailer's nudge, a joint's correction) never starts it rolling.
    const float brake = std::min(brake0 + rolling * force * r, kMaxBrake);
    // Wheel spin before the tyre acts: motor, then brake and damping (never past zero).
    float omega = s.omega;
    row.locked = brake > 0 && brake * dt >= inertia * std::fabs(omega) + std::fabs(motor) * dt;
    if (!row.locked) {
        omega += motor * dt / inertia;
        float slow = (brake + damping * std::fabs(omega)) * dt / inertia;
        omega = std::fabs(omega) <= slow ? 0.f : omega - std::copysign(slow, omega);
    } else {
        omega = 0;
        row.brakeCap = std::max(brake - std::fabs(motor), 0.f) * dt / r;
    }
    row.omega = omega;
    return true;
}

/// The springs push together, all from the velocities before any of them acted.
void pushSprings(std::vector<Row>& rows, btRigidBody* body, float dt) {
    // The ground pushes back along its normal; a tilted spring adds no sideways shove.
    for (Row& row : rows) {
        push(body, row.normal * (row.load * dt), row.app);
        push(row.ground, -row.normal * (row.load * dt), row.point);
    }
}

/// Each tyre's target slip velocities and impulse limits, from the velocities after the springs.
void setTyreTargets(std::vector<Row>& rows, btRigidBody* body, float dt) {
    for (Row& row : rows) {
        WheelCollider& w = *row.w;
        vec3 vc = velocityAt(body, row.point) - velocityAt(row.ground, row.point);
        float vLong = glm::dot(vc, row.fwd), vLat = glm::dot(vc, row.side);
        float planar = std::sqrt(vLong * vLong + vLat * vLat);
        float ref = std::max(std::fabs(vLong), kSlipSpeed);
        float load = row.load * dt;  // the friction budget is an impulse

        // Slip is measured at the contact patch; the force acts at the application point.
        float kLat = responseAt(body, row.app, row.side, &row.point) + responseAt(row.ground, row.point, row.side);
        float kLong = responseAt(body, row.app, row.fwd, &row.point) + responseAt(row.ground, row.point, row.fwd);
        row.latMass = kLat > 0 ? 1.f / kLat : 0.f;
        row.longMass = kLong > 0 ? 1.f / kLong : 0.f;

        const WheelFrictionCurve& sw = w.sidewaysFriction;
        const WheelFrictionCurve& fw = w.forwardFriction;
        float latPeak = sw.evaluate(sw.extremumSlip), longPeak = fw.evaluate(fw.extremumSlip);
        float latSlipLimit = std::max(finiteOr(sw.extremumSlip, 0.2f), 1e-4f);
        float longSlipLimit = std::max(finiteOr(fw.extremumSlip, 0.4f), 1e-4f);

        // Sideways.
        float angle = std::atan2(std::fabs(vLat), ref);
        if (planar < kStickSpeed) {
            row.latTarget = -glm::dot(row.drift, row.side) * kAnchorPull / dt;
            row.latLimit = load * latPeak;
        } else {
            float C = row.load * latPeak / (latSlipLimit * ref);
            float beta = row.latMass > 0 ? C * dt / (row.latMass + C * dt) : 1.f;
            row.latTarget = vLat * (1 - beta);
            row.latLimit = load * (angle <= latSlipLimit ? latPeak : sw.evaluate(angle));
        }

        // Along the wheel.
        if (row.locked) {
            float slip = std::fabs(vLong) / std::max(std::fabs(vLong), kSlipSpeed);
            row.longTarget = planar < kStickSpeed ? -glm::dot(row.drift, row.fwd) * kAnchorPull / dt : 0.f;
            row.frictionCap = load * (planar < kStickSpeed || slip <= longSlipLimit ? longPeak : fw.evaluate(slip));
            row.longLimit = std::min(row.frictionCap, row.brakeCap);
        } else {
            float vs = row.omega * row.r - vLong;
            float slip = std::fabs(vs) / ref;
            float kSpin = row.r * row.r / row.inertia + kLong;
            row.longMass = 1.f / kSpin;  // slip velocity responds to wheel and body together
            float C = row.load * longPeak / (longSlipLimit * ref);
            float beta = C * dt / (row.longMass + C * dt);
            row.longTarget = vs * (1 - beta);
            row.longLimit = load * (slip <= longSlipLimit ? longPeak : fw.evaluate(slip));
        }
    }
}

/// Sequential impulses over every tyre of the body, sideways then along, within one friction
/// ellipse per tyre.
void solveTyres(std::vector<Row>& rows, btRigidBody* body) {
    for (int pass = 0; pass < kPasses; ++pass) {
        for (Row& row : rows) {
            vec3 vc = velocityAt(body, row.point) - velocityAt(row.ground, row.point);
            float vLat = glm::dot(vc, row.side);
            float dJ = -(vLat - row.latTarget) * row.latMass;
            float acc = std::clamp(row.latAcc + dJ, -row.latLimit, row.latLimit);
            dJ = acc - row.latAcc;
            row.latAcc = acc;
            push(body, row.side * dJ, row.app);
            push(row.ground, -row.side * dJ, row.point);

            vc = velocityAt(body, row.point) - velocityAt(row.ground, row.point);
            float vLong = glm::dot(vc, row.fwd);
            if (row.locked) {
                dJ = -(vLong - row.longTarget) * row.longMass;
            } else {
                float vs = row.omega * row.r - vLong;
                dJ = (vs - row.longTarget) * row.longMass;
            }
            acc = std::clamp(row.longAcc + dJ, -row.longLimit, row.longLimit);
            dJ = acc - row.longAcc;
            row.longAcc = acc;
            push(body, row.fwd * dJ, row.app);
            push(row.ground, -row.fwd * dJ, row.point);
            if (!row.locked) row.omega -= dJ * row.r / row.inertia;

            // One tyre, one grip: the two directions share a friction ellipse, so a
            // spinning or locked wheel also loses its hold sideways.
            float longGrip = row.locked ? row.frictionCap : row.longLimit;
            if (row.latLimit > 0 && longGrip > 0) {
                float e = std::hypot(row.latAcc / row.latLimit, row.longAcc / longGrip);
                if (e > 1) {
                    float dLat = row.latAcc / e - row.latAcc, dLong = row.longAcc / e - row.longAcc;
                    row.latAcc += dLat;
                    row.longAcc += dLong;
                    vec3 j = row.side * dLat + row.fwd * dLong;
                    push(body, j, row.app);
                    push(row.ground, -j, row.point);
                    if (!row.locked) row.omega -= dLong * row.r / row.inertia;
                }
            }
        }
    }
}

/// What the step leaves each wheel: its spin, its anchor, and the hit the game reads back.
void reportWheels(std::vector<Row>& rows, btRigidBody* body, float dt, bool driven) {
    for (Row& row : rows) {
        auto& s = *row.s;
        vec3 vc = velocityAt(body, row.point) - velocityAt(row.ground, row.point);
        float vLong = glm::dot(vc, row.fwd), vLat = glm::dot(vc, row.side);
        if (row.locked) {
            // A brake weaker than the tyre lets the wheel roll while it drags.
            bool held = !driven || std::fabs(row.longAcc) < row.brakeCap * 0.999f || row.brakeCap >= row.frictionCap;
            row.omega = held ? 0.f : vLong / row.r;
        }
        if (!driven) row.omega = vLong / row.r;
        s.omega = row.omega;
        // A tyre at the end of its grip slides: it takes hold again where it is now. A rolling
        // wheel holds only sideways, so its anchor rolls along with it.
        bool slides = std::fabs(row.latAcc) >= row.latLimit * 0.999f ||
                      (row.locked && std::fabs(row.longAcc) >= row.longLimit * 0.999f);
        if (s.anchored && s.anchorOn) {
            vec3 keep = slides ? vec3(0) : row.locked ? row.drift : row.side * glm::dot(row.drift, row.side);
            s.anchor = s.anchorOn->transform().inverseTransformPoint(row.point - keep);
        }
        float ref = std::max(std::fabs(vLong), kSlipSpeed);
        s.hit.point = row.point;
        s.hit.normal = row.normal;
        s.hit.forwardDir = row.fwd;
        s.hit.sidewaysDir = row.side;
        s.hit.force = row.load;
        s.hit.forwardSlip = (row.omega * row.r - vLong) / ref;
        s.hit.sidewaysSlip = std::atan2(vLat, ref);
        s.spinDeg = std::fmod(s.spinDeg + row.omega * dt * kRad2Deg, 360.f);
    }
}

}  // namespace

void PhysicsWorld::Impl::solveWheels(BodyRec& b, float dt) {
    btRigidBody* body = b.bt.get();
    const bool driven = !b.kinematic;
    vec3 bodyPos;
    quat bodyRot;
    pose(b, bodyPos, bodyRot);
    recordWheelPoses(b);
    updateSprungMasses(b);

    // Let the tyres see this step's gravity and forces, so that what they cancel is what the
    // integrator would add.
    btVector3 dvLin(0, 0, 0), dvAng(0, 0, 0);
    if (driven) {
        // A joint's pull is taken to be what it was in the last step.
        btVector3 force = body->getTotalForce() + toBt(b.jointForce);
        btVector3 torque = body->getTotalTorque() + toBt(b.jointTorque);
        dvLin = (body->getGravity() + force * body->getInvMass()) * dt * body->getLinearFactor();
        dvAng = (body->getInvInertiaTensorWorld() * torque) * dt * body->getAngularFactor();
        body->setLinearVelocity(body->getLinearVelocity() + dvLin);
        body->setAngularVelocity(body->getAngularVelocity() + dvAng);
    }

    // The broadphase is walked once for all the body's casts: the leaves that meet a box round
    // every cast (a centimetre wider, past any rounding in the ray's own test) are the only
    // ones a cast can meet, and each cast then tests just those, in the walk's order.
    std::vector<Cast> casts;
    casts.reserve(b.wheels.size());
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (WheelCollider* w : b.wheels) {
        casts.push_back(castOf(*w, bodyPos, bodyRot));
        const Cast& c = casts.back();
        if (!(c.len > 0)) continue;
        const btVector3 from = toBt(c.top), to = toBt(c.top - c.up * c.len);
        lo.setMin(from);
        lo.setMin(to);
        hi.setMax(from);
        hi.setMax(to);
    }
    const btVector3 reach(0.01f, 0.01f, 0.01f);
    std::vector<btDbvtProxy*>& among = castScratch;
    const bool gathered = castCandidates(lo - reach, hi + reach, among);

    std::vector<Row> rows;
    rows.reserve(b.wheels.size());
    for (size_t i = 0; i < b.wheels.size(); ++i) {
        Row row;
        if (contact(*this, body, b.wheels[i], casts[i], gathered ? &among : nullptr, dvLin, dvAng, dt, row))
            rows.push_back(row);
    }
    if (driven) {
        pushSprings(rows, body, dt);
        setTyreTargets(rows, body, dt);
        solveTyres(rows, body);
    }
    reportWheels(rows, body, dt, driven);

    if (driven) {
        body->setLinearVelocity(body->getLinearVelocity() - dvLin);
        body->setAngularVelocity(body->getAngularVelocity() - dvAng);
    }
}

}  // namespace eng
