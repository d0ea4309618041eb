#include "game/cameras/vehicle_camera_rig.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/cameras/touch_cameras.h"

#include <algorithm>

namespace game {

VehicleCameraRig::Placement VehicleCameraRig::place(const Body& body, const eng::vec3* wheel) {
    const float length = body.size.z;
    const float top = body.centre.y + body.size.y * 0.5f;
    const float front = body.centre.z + length * 0.5f;
    Placement p;
    // The driver's eyes: a little above and behind the wheel, else a guess from the body.
    p.dashboard = wheel ? *wheel + eng::vec3(0, 0.2f, -0.4f)
                        : eng::vec3(-body.size.x * 0.22f, top * 0.85f, front - length * 0.45f);
    // High enough to frame the vehicle with room around it for the bay's lines.
    p.top = {0, std::max(9.f, length * 2.2f), body.centre.z - length * 0.1f};
    // Just ahead of the bumper, low, looking down at the ground in front.
    p.front = {0, std::min(top * 0.7f, 1.3f), front + 0.15f};
    p.orbitDistance = std::max(8.f, length * 1.9f);
    p.orbitMin = length;
    p.orbitMax = length * 3.5f;
    p.orbit = {0, p.orbitDistance * 0.4f, body.centre.z - p.orbitDistance * 0.9f};
    return p;
}

void VehicleCameraRig::awake() {
    if (!fitToVehicle) return;
    eng::GameObject* vehicle = gameObject().parent();
    if (!vehicle) return;
    auto* box = vehicle->getComponent<eng::BoxCollider>();
    if (!box) return;  // not on a vehicle body: keep the template's car positions
    Body body{box->center, box->size};
    eng::vec3 wheelPos;
    eng::GameObject* wheel = vehicle->findChild("SteeringWheel");
    if (wheel) wheelPos = wheel->transform().localPosition();
    const Placement p = place(body, wheel ? &wheelPos : nullptr);

    auto put = [&](const char* name, const eng::vec3& at) {
        if (eng::GameObject* cam = gameObject().findChild(name)) cam->transform().setLocalPosition(at);
    };
    put("DashboardCamera", p.dashboard);
    put("TopCamera", p.top);
    put("FrontCamera", p.front);
    put("OrbitCamera", p.orbit);
    if (eng::GameObject* orbit = gameObject().findChild("OrbitCamera"))
        if (auto* move = orbit->getComponent<CameraMovement>()) {
            move->distance = p.orbitDistance;
            move->minDistance = p.orbitMin;
            move->maxDistance = p.orbitMax;
        }
}

void registerVehicleCameraRigTypes(eng::TypeRegistry& r) {
    r.add<VehicleCameraRig>("VehicleCameraRig", [](auto& t) { t.field("fitToVehicle", &VehicleCameraRig::fitToVehicle); });
}

}  // namespace game
