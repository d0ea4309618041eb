#include "game/cameras/vehicle_camera_rig.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/cameras/touch_cameras.h"

#include <algorithm>
#include <cmath>

namespace game {

VehicleCameraRig::Placement VehicleCameraRig::place(const Body& body, const eng::vec3* wheel) {
    const float length = body.size.z;
    const float top = body.centre.y + body.size.y * 0.5f;
    const float front = body.centre.z + length * 0.5f;
    Placement p;
    // A dash camera at the driver's eye height, just ahead of the windscreen so that neither the
    // tinted glass nor the steering wheel is in the way.
    if (wheel) {
        p.dashboard = *wheel + eng::vec3(0, 0.22f, 0);
        if (body.cabinTop > 0) p.dashboard.y = std::min(p.dashboard.y, body.cabinTop - 0.05f);
        p.dashboard.z = body.windscreenFront != 0 ? body.windscreenFront + 0.03f : wheel->z + 0.25f;
    } else {
        p.dashboard = {-body.size.x * 0.22f, top * 0.9f, front - length * 0.45f};
    }
    // With side mirrors, back on the middle line, far enough behind them that both stand inside
    // the view (42 degrees out, within a 70 degree view on a 4:3 screen or wider), a little above
    // them: the dashboard view is where the driver reads the mirrors while parking.
    if (body.mirrorReach > 0) {
        p.dashboard.x = body.mirrors.x;
        p.dashboard.z = std::min(p.dashboard.z, body.mirrors.z - body.mirrorReach / std::tan(glm::radians(42.f)));
        p.dashboard.y = std::max(p.dashboard.y, body.mirrors.y + 0.15f);
        if (body.cabinTop > 0) p.dashboard.y = std::min(p.dashboard.y, body.cabinTop - 0.15f);  // a head's room under the roof
        p.dashboardPitch = 8;  // the mirrors nearer the middle of the view
    }
    // High enough to frame the vehicle (and what it tows) with room around it for the bay's lines.
    const float rear = body.trailerRear != 0 ? std::min(body.trailerRear, front - length) : front - length;
    p.top = {0, std::max(9.f, (front - rear) * 1.6f + 2.f), (front + rear) * 0.5f};
    // Over the front of the bonnet, looking down at the ground just ahead of the bumper.
    const float bonnet = body.bonnet > 0 ? body.bonnet : top * 0.65f;
    p.front = {0, bonnet + 0.1f, front - 0.05f};
    if (body.windscreenFront != 0) p.front.z = std::max(p.front.z, body.windscreenFront + 0.03f);  // never behind glass
    // Far enough out to take in what the vehicle tows as well.
    const float whole = front - rear;
    p.orbitDistance = std::max(8.f, body.trailerRear != 0 ? whole * 1.5f + 2.f : length * 1.9f);
    p.orbitMin = length;
    p.orbitMax = std::max(length * 3.5f, p.orbitDistance * 1.5f);
    p.orbit = {0, 0, 0};  // the orbit camera circles the vehicle's origin, `orbitDistance` away
    return p;
}

void VehicleCameraRig::awake() {
    if (!fitToVehicle) return;
    eng::GameObject* vehicle = gameObject().parent();
    if (!vehicle) return;
    auto boxes = vehicle->getComponents<eng::BoxCollider>();
    if (boxes.empty()) return;  // not on a vehicle body: keep the template's car positions
    // A body of several boxes (a truck's cab and chassis) spans all of them.
    eng::vec3 lo(1e9f), hi(-1e9f);
    for (auto* box : boxes) {
        lo = glm::min(lo, box->center - glm::abs(box->size) * 0.5f);
        hi = glm::max(hi, box->center + glm::abs(box->size) * 0.5f);
    }
    Body body;
    body.centre = (lo + hi) * 0.5f;
    body.size = hi - lo;
    // Parts are unit boxes scaled to size, placed at their centres.
    auto part = [&](const char* name, int axis, float& out) {
        if (eng::GameObject* go = vehicle->findChild(name)) {
            const eng::Transform& t = go->transform();
            out = t.localPosition()[axis] + t.localScale()[axis] * 0.5f;
        }
    };
    part("Body", 1, body.bonnet);
    part("Cabin", 1, body.cabinTop);
    part("Glass", 2, body.windscreenFront);
    part("Windscreen", 2, body.windscreenFront);
    if (eng::GameObject* trailer = vehicle->findChild("Trailer"))
        if (auto* towed = trailer->getComponent<eng::BoxCollider>())
            body.trailerRear = trailer->transform().localPosition().z + towed->center.z - towed->size.z * 0.5f;
    {
        eng::GameObject* left = vehicle->findChild("MirrorGlassL");
        eng::GameObject* right = vehicle->findChild("MirrorGlassR");
        if (left && right) {
            const eng::Transform& l = left->transform();
            const eng::Transform& r = right->transform();
            body.mirrors = (l.localPosition() + r.localPosition()) * 0.5f;
            body.mirrorReach = std::max(std::fabs(l.localPosition().x - body.mirrors.x) + std::fabs(l.localScale().x) * 0.5f,
                                        std::fabs(r.localPosition().x - body.mirrors.x) + std::fabs(r.localScale().x) * 0.5f);
        }
    }
    eng::vec3 wheelPos;
    eng::GameObject* wheel = vehicle->findChild("SteeringWheel");
    if (wheel) wheelPos = wheel->transform().localPosition();
    const Placement p = place(body, wheel ? &wheelPos : nullptr);

    auto put = [&](const char* name, const eng::vec3& at) {
        if (eng::GameObject* cam = gameObject().findChild(name)) cam->transform().setLocalPosition(at);
    };
    put("DashboardCamera", p.dashboard);
    if (p.dashboardPitch > 0)
        if (eng::GameObject* cam = gameObject().findChild("DashboardCamera")) {
            cam->transform().setLocalEulerAngles({p.dashboardPitch, 0, 0});
            cabinView_ = cam->getComponent<eng::Camera>();
        }
    put("TopCamera", p.top);
    put("FrontCamera", p.front);
    if (eng::GameObject* orbit = gameObject().findChild("OrbitCamera")) {
        // Back along its own view, so its first frame already frames the vehicle.
        eng::Transform& t = orbit->transform();
        t.setLocalPosition(p.orbit + t.localRotation() * eng::vec3(0, 0, -p.orbitDistance));
        if (auto* move = orbit->getComponent<CameraMovement>()) {
            move->distance = p.orbitDistance;
            move->minDistance = p.orbitMin;
            move->maxDistance = p.orbitMax;
        }
    }
}

void VehicleCameraRig::lateUpdate() {
    if (!cabinView_) return;
    if (!windowsFound_) {
        // Once every part has started: a mirror's glass has its own material by then.
        windowsFound_ = true;
        for (eng::MeshRenderer* r : gameObject().parent()->getComponentsInChildren<eng::MeshRenderer>(true))
            if (r->material() && std::find(cabinGlassMaterials.begin(), cabinGlassMaterials.end(), r->material()->name) !=
                                     cabinGlassMaterials.end())
                windows_.push_back(r);
    }
    const bool inside = cabinView_->isActiveAndEnabled();
    for (eng::MeshRenderer* r : windows_) r->setEnabled(!inside);
}

void registerVehicleCameraRigTypes(eng::TypeRegistry& r) {
    r.add<VehicleCameraRig>("VehicleCameraRig", [](auto& t) {
        t.field("fitToVehicle", &VehicleCameraRig::fitToVehicle);
        t.field("cabinGlassMaterials", &VehicleCameraRig::cabinGlassMaterials);
    });
}

}  // namespace game
