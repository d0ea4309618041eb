#include "game/cameras/top_view_clearance.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/cameras/camera_common.h"

#include <algorithm>
#include <cmath>

namespace game {

void TopViewClearance::fit(float preferredHeight, float fieldOfView, float allowedHeight, float maxFieldOfView,
                           float& height, float& fov) {
    height = std::max(0.1f, std::min(preferredHeight, allowedHeight));
    const float halfGround = preferredHeight * std::tan(fieldOfView * 0.5f * eng::kDeg2Rad);
    fov = std::clamp(2.f * std::atan(halfGround / height) * eng::kRad2Deg, fieldOfView,
                     std::max(fieldOfView, maxFieldOfView));
}

void TopViewClearance::start() {
    preferredHeight_ = transform().localPosition().y;
    if (auto* cam = gameObject().getComponent<eng::Camera>()) fieldOfView_ = cam->fieldOfView;
}

void TopViewClearance::lateUpdate() {
    auto* cam = gameObject().getComponent<eng::Camera>();
    eng::GameObject* vehicle = gameObject().parent() ? gameObject().parent()->parent() : nullptr;
    auto* physics = world().service<eng::PhysicsWorld>();
    if (!cam || !cam->enabled() || !vehicle || !physics) return;  // only a shown view pays for the cast

    // Straight up from the vehicle's origin, through its own body.
    const eng::vec3 ground = vehicle->transform().position();
    float allowed = preferredHeight_;
    float ceiling = 0;
    if (cam::firstObstacle(*physics, ground, ground + eng::kUp * (preferredHeight_ + margin), vehicle, nullptr, ceiling))
        allowed = ceiling - margin;

    float height = 0, fov = 0;
    fit(preferredHeight_, fieldOfView_, allowed, maxFieldOfView, height, fov);
    eng::vec3 p = transform().localPosition();
    p.y = height;
    transform().setLocalPosition(p);
    cam->fieldOfView = fov;
}

void registerTopViewClearanceTypes(eng::TypeRegistry& r) {
    r.add<TopViewClearance>("TopViewClearance", [](auto& t) {
        t.field("margin", &TopViewClearance::margin);
        t.field("maxFieldOfView", &TopViewClearance::maxFieldOfView);
    });
}

}  // namespace game
