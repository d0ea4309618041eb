#include "game/cameras/camera_clearance.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/cameras/camera_common.h"

#include <algorithm>
#include <cmath>

namespace game {

eng::vec3 CameraClearance::roofCentre(const eng::GameObject& vehicle) {
    const eng::Transform& t = vehicle.transform();
    if (auto* box = vehicle.getComponent<eng::BoxCollider>())
        return t.transformPoint(box->center + eng::vec3(0, box->size.y * 0.5f, 0));
    return t.position();
}

eng::vec3 CameraClearance::clearPosition(const eng::PhysicsWorld& physics, const eng::vec3& focus,
                                         const eng::vec3& wanted, float radius, float ceilingMargin, bool ceiling,
                                         const eng::GameObject* ignoreA, const eng::GameObject* ignoreB,
                                         const eng::Camera* seenBy) {
    eng::vec3 goal = wanted;
    if (ceiling && goal.y > focus.y) {
        float up = 0;
        const float reach = goal.y - focus.y + radius + ceilingMargin;
        if (cam::firstObstacle(physics, focus, focus + eng::kUp * reach, ignoreA, ignoreB, up, seenBy))
            goal.y = std::max(focus.y, std::min(goal.y, focus.y + up - radius - ceilingMargin));
    }
    const eng::vec3 out = goal - focus;
    const float length = glm::length(out);
    if (length < 1e-4f) return goal;
    for (const eng::RaycastHit& hit : physics.sphereCastAll(focus, radius, out, length)) {
        const eng::GameObject* owner = hit.collider ? &hit.collider->gameObject() : nullptr;
        if (cam::inTree(owner, ignoreA) || cam::inTree(owner, ignoreB) || (seenBy && owner && seenBy->cutsAway(*owner)))
            continue;
        return focus + out / length * std::max(0.f, hit.distance - 0.02f);
    }
    return goal;
}

void CameraClearance::start() { startRoutine(putBackAfterEachFrame()); }

void CameraClearance::lateUpdate() {
    // Only the drawn frame moves, and without a renderer (headless) no frame is drawn: the casts
    // would move the camera for nobody before it is put back.
    if (!world().service<eng::Renderer>()) return;
    auto* cam = gameObject().getComponent<eng::Camera>();
    auto* physics = world().service<eng::PhysicsWorld>();
    eng::GameObject* vehicle = cam::findVehicle(world());
    if (!cam || !cam->enabled() || !physics || !vehicle) return;  // only a shown view pays for the casts

    eng::Transform& me = transform();
    const eng::vec3 wanted = me.position();
    const eng::quat rotation = me.rotation();
    // Wide enough to hold the near plane's corners: nothing drawn is ever cut by a wall.
    const float halfH = cam->nearClip * std::tan(cam->fieldOfView * 0.5f * eng::kDeg2Rad);
    const float reach = std::sqrt(cam->nearClip * cam->nearClip + halfH * halfH * (1 + cam->aspect * cam->aspect));
    const float r = std::max(radius, reach + 0.05f);

    const eng::vec3 focus = roofCentre(*vehicle);
    const eng::GameObject* self = &me.root().gameObject();
    eng::vec3 p = clearPosition(*physics, focus, wanted, r, ceilingMargin, underCeiling, vehicle, self, cam);
    // Pulled in close (a pillar right behind, a slab just over the roof), a view that turns with
    // the camera looks round the vehicle for more room: a quarter turn either way, then opposite.
    const float want = glm::length(wanted - focus);
    if (reaim && glm::length(p - focus) < 0.5f * want) {
        for (float turn : {90.f, -90.f, 180.f}) {
            const eng::vec3 other = focus + eng::angleAxis(turn, eng::kUp) * (wanted - focus);
            const eng::vec3 q = clearPosition(*physics, focus, other, r, ceilingMargin, underCeiling, vehicle, self, cam);
            if (glm::length(q - focus) > glm::length(p - focus) + 0.5f) p = q;
        }
    }
    if (glm::length(p - wanted) < 1e-4f) return;
    savedPosition_ = wanted;
    savedRotation_ = rotation;
    moved_ = true;
    me.setPosition(p);
    if (reaim) {
        // What it looked at: the point of its view line nearest the roof centre, or the roof
        // itself when the camera went round.
        const eng::vec3 forward = rotation * eng::kForward;
        eng::vec3 look = wanted + forward * std::max(0.5f, glm::dot(focus - wanted, forward));
        if (glm::dot(glm::normalize(p - focus), glm::normalize(wanted - focus)) < 0.9f) look = focus;
        if (glm::length(look - p) > 0.1f) me.lookAt(look, eng::kUp);
    }
}

eng::Routine CameraClearance::putBackAfterEachFrame() {
    for (;;) {
        co_await eng::endOfFrame();
        if (!moved_) continue;
        moved_ = false;
        transform().setPositionAndRotation(savedPosition_, savedRotation_);
    }
}

void registerCameraClearanceTypes(eng::TypeRegistry& r) {
    r.add<CameraClearance>("CameraClearance", [](auto& t) {
        t.field("radius", &CameraClearance::radius);
        t.field("ceilingMargin", &CameraClearance::ceilingMargin);
        t.field("underCeiling", &CameraClearance::underCeiling);
        t.field("reaim", &CameraClearance::reaim);
    });
}

}  // namespace game
