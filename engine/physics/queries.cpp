// Shape casts: a sphere swept along a line, every collider it meets (cameras keep clear of walls
// with it).
#include "engine/physics/world_impl.h"

#include <algorithm>
#include <cmath>

namespace eng {

using namespace phys;

// Sweeps with Bullet, collects hits through a local callback, then sorts them nearest first. The
// direction may have any non-zero length. Unusable input gives an empty list, and hits are not
// merged, so one collider can appear more than once.
std::vector<RaycastHit> PhysicsWorld::sphereCastAll(const vec3& origin, float radius, const vec3& direction,
                                                    float maxDistance, bool hitTriggers) const {
    std::vector<RaycastHit> out;
    const float len = glm::length(direction);
    const float dist = std::min(finiteOr(maxDistance, 1e6f), 1e6f);
    // The comparisons are negated so that NaN, which fails every comparison, is rejected too.
    if (!(len > 1e-9f) || !std::isfinite(len) || !(dist > 0) || !(radius > 0) || !std::isfinite(radius) ||
        !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return out;
    impl_->syncStructure();
    const vec3 dir = direction / len;

    struct Callback : btCollisionWorld::ConvexResultCallback {
        const PhysicsWorld::Impl* w = nullptr;
        bool triggers = false;
        float length = 0;
        std::vector<RaycastHit>* hits = nullptr;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            // Not the filter groups: volumes keep out of the broadphase pairs, not out of queries.
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            auto* r = static_cast<Rec*>(o->getUserPointer());
            // Objects without a record, or whose record is marked dead, are skipped before any
            // shape test.
            if (!r || r->dead) return false;
            return triggers || !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
            int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            Collider* c = w->resolve(r.m_hitCollisionObject, idx);
            // Returning the fraction unchanged drops this hit without shortening the sweep for the
            // others.
            if (!c) return m_closestHitFraction;
            RaycastHit h;
            h.point = toGl(r.m_hitPointLocal);  // world space for sweeps
            vec3 n = toGl(normalInWorld ? r.m_hitNormalLocal
                                        : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
            float nl = glm::length(n);
            // A zero-length normal falls back to up instead of dividing by zero.
            h.normal = nl > 0 ? n / nl : kUp;
            // The fraction runs from 0 to 1 over the sweep, so 0.25 of an 8 unit sweep gives 2.
            // This is how far the sphere's centre travelled, not the distance from origin to the
            // contact point.
            h.distance = float(r.m_hitFraction) * length;
            h.collider = c;
            hits->push_back(h);
            return m_closestHitFraction;  // unchanged: every collider on the way is reported
        }
    } cb;
    cb.w = impl_.get();
    cb.triggers = hitTriggers;
    cb.length = dist;
    cb.hits = &out;
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), toBt(origin));
    btTransform to(btQuaternion::getIdentity(), toBt(origin + dir * dist));
    impl_->dyn.convexSweepTest(&sphere, from, to, cb, 0);
    // Bullet reports hits in no distance order; hits at equal distance stay in unspecified order.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

}  // namespace eng
