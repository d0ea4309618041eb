#include "game/cameras/top_view_clearance.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/cameras/camera_clearance.h"
#include "game/cameras/camera_common.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game {

namespace {
constexpr float kNoCutaway = std::numeric_limits<float>::infinity();
}  // namespace

void TopViewClearance::fit(float preferredHeight, float fieldOfView, float allowedHeight, float maxFieldOfView,
                           float& height, float& fov) {
    height = std::max(0.1f, std::min(preferredHeight, allowedHeight));
    const float halfGround = preferredHeight * std::tan(fieldOfView * 0.5f * eng::kDeg2Rad);
    fov = std::clamp(2.f * std::atan(halfGround / height) * eng::kRad2Deg, fieldOfView,
                     std::max(fieldOfView, maxFieldOfView));
}

void TopViewClearance::start() {
    preferredHeight_ = transform().localPosition().y;
    preferredLocal_ = transform().localPosition();
    if (auto* cam = gameObject().getComponent<eng::Camera>()) fieldOfView_ = cam->fieldOfView;
}

void TopViewClearance::frame(const eng::vec2& vehicle, float vehicleReach, const eng::vec2* place, float placeReach,
                             float& reach, eng::vec2& centre) {
    reach = vehicleReach;
    centre = vehicle;
    if (!place) return;
    const eng::vec2 d = *place - vehicle;
    const float apart = glm::length(d);
    if (apart + placeReach <= vehicleReach) return;  // the place is in the frame already
    // The smallest circle holding both.
    reach = (apart + vehicleReach + placeReach) * 0.5f;
    if (apart > 1e-4f) centre = vehicle + d / apart * (reach - vehicleReach);
}

void TopViewClearance::lateUpdate() {
    auto* cam = gameObject().getComponent<eng::Camera>();
    eng::GameObject* vehicle = gameObject().parent() ? gameObject().parent()->parent() : nullptr;
    auto* physics = world().service<eng::PhysicsWorld>();
    if (!cam || !cam->enabled() || !vehicle || !physics) return;  // only a shown view pays for the cast

    const float tanHalf = std::tan(fieldOfView_ * 0.5f * eng::kDeg2Rad);
    // Over the point the rig centred it on (the middle of a truck and its trailer).
    const eng::vec3 ground = vehicle->transform().transformPoint(eng::vec3(preferredLocal_.x, 0, preferredLocal_.z));
    // The ground the rig frames around the vehicle, grown to take in the park place as well.
    const float vehicleReach = preferredHeight_ * tanHalf;
    eng::GameObject* place = frameParkPlace ? world().findWithTag("ParkPlace") : nullptr;
    eng::vec2 placeXZ{0};
    float placeReach = 0;
    if (place) {
        const eng::vec3 pp = place->transform().position();
        placeXZ = {pp.x, pp.z};
        placeReach = placeMargin;
        if (eng::GameObject* mark = place->findChild("Mark")) {
            const eng::vec3 s = mark->transform().localScale();
            placeReach += 0.5f * std::sqrt(s.x * s.x + s.z * s.z);
        }
    }
    float reach = 0;
    eng::vec2 centre{0};
    frame({ground.x, ground.z}, vehicleReach, place ? &placeXZ : nullptr, placeReach, reach, centre);
    // A place on a higher floor is nearer the camera: rise by as much more, so it stays framed.
    const float placeAbove = place ? std::max(0.f, place->transform().position().y - ground.y) : 0.f;
    const float wantHeight = std::max(preferredHeight_, reach / tanHalf + placeAbove);

    // Cover over the vehicle, or over the place, that the camera may cut away: it then leaves out
    // what lies above that storey (as high over its floor as the vehicle's roof is over its own)
    // and sees through it.
    const eng::vec3 up = eng::kUp * (wantHeight + margin);
    const eng::vec3 roof = CameraClearance::roofCentre(*vehicle);
    float floorDrop = 0;
    const float floorY = cam::firstObstacle(*physics, roof, roof - eng::kUp * 10.f, vehicle, nullptr, floorDrop)
                             ? roof.y - floorDrop
                             : ground.y;
    const float rise = roof.y - floorY + cutawayClearance;
    const eng::vec3 overPlace = place ? place->transform().position() + eng::kUp * 0.2f : eng::vec3(0);
    cam->cutawayHeight = kNoCutaway;
    const auto coverCut = [&](const eng::vec3& from, float cut) {
        float plain = 0, seen = 0;
        if (!cam::firstObstacle(*physics, from, from + up, vehicle, nullptr, plain)) return kNoCutaway;
        cam->cutawayHeight = cut;
        const bool still = cam::firstObstacle(*physics, from, from + up, vehicle, nullptr, seen, cam);
        cam->cutawayHeight = kNoCutaway;
        return !still || seen > plain + 1e-3f ? cut : kNoCutaway;
    };
    float cut = coverCut(ground, floorY + rise);
    if (place) cut = std::min(cut, coverCut(overPlace, place->transform().position().y + rise));
    cam->cutawayHeight = cut;

    // Straight up from the vehicle's origin (through its own body), and over the place: a place
    // under a ceiling it does not cut away is only seen from under it.
    float allowed = wantHeight;
    float ceiling = 0;
    if (cam::firstObstacle(*physics, ground, ground + up, vehicle, nullptr, ceiling, cam))
        allowed = std::min(allowed, ceiling - margin);
    if (place && cam::firstObstacle(*physics, overPlace, overPlace + up, vehicle, nullptr, ceiling, cam))
        allowed = std::min(allowed, overPlace.y - ground.y + ceiling - margin);

    float height = 0, fov = 0;
    fit(wantHeight, fieldOfView_, allowed, maxFieldOfView, height, fov);
    // Held low and as wide as it goes, the view keeps the vehicle in and reaches towards the place.
    const float shown = height * std::tan(fov * 0.5f * eng::kDeg2Rad);
    if (shown + 1e-3f < reach) {
        const eng::vec2 v{ground.x, ground.z};
        const eng::vec2 d = centre - v;
        const float len = glm::length(d);
        centre = len > 1e-4f ? v + d / len * std::min(len, std::max(0.f, shown - vehicleReach)) : v;
    }
    transform().setPosition(eng::vec3(centre.x, ground.y + height, centre.y));
    cam->fieldOfView = fov;
}

void registerTopViewClearanceTypes(eng::TypeRegistry& r) {
    r.add<TopViewClearance>("TopViewClearance", [](auto& t) {
        t.field("margin", &TopViewClearance::margin);
        t.field("maxFieldOfView", &TopViewClearance::maxFieldOfView);
        t.field("frameParkPlace", &TopViewClearance::frameParkPlace);
        t.field("placeMargin", &TopViewClearance::placeMargin);
        t.field("cutawayClearance", &TopViewClearance::cutawayClearance);
    });
}

}  // namespace game
