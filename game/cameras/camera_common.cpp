#include "game/cameras/camera_common.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

#include <cmath>

namespace game::cam {

eng::GameObject* findVehicle(eng::World& world) { return world.findWithTag("Player"); }

float clampAngle(float angle, float min, float max) {
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return eng::mathf::clamp(angle, min, max);
}

eng::quat nlerp(const eng::quat& a, const eng::quat& b, float t) {
    t = eng::mathf::clamp01(t);
    eng::quat to = glm::dot(a, b) < 0.f ? -b : b;
    eng::quat q(a.w + (to.w - a.w) * t, a.x + (to.x - a.x) * t, a.y + (to.y - a.y) * t,
                a.z + (to.z - a.z) * t);
    float len = glm::length(q);
    return len > 1e-9f ? q / len : b;
}

bool sameRotation(const eng::quat& a, const eng::quat& b) {
    return std::abs(glm::dot(glm::normalize(a), glm::normalize(b))) > 1.f - 1e-6f;
}

float angleBetween(const eng::vec3& a, const eng::vec3& b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-9f || lb < 1e-9f) return 0.f;
    return std::acos(eng::mathf::clamp(glm::dot(a, b) / (la * lb), -1.f, 1.f)) * eng::kRad2Deg;
}

void applyGraphics(eng::GameObject& cameraObject, int graphics) {
    auto* effect = cameraObject.getComponent<eng::PostEffect>();
    if (!effect) return;
    if (graphics == 0) effect->setEnabled(false);
    else if (graphics == 1) effect->setEnabled(true);
}

void freezeRotation(eng::GameObject& go) {
    if (auto* body = go.getComponent<eng::Rigidbody>()) body->freezeRotation = true;
}

const eng::Input& inputOf(eng::World& world) {
    static const eng::Input idle;
    const eng::Input* in = world.service<eng::Input>();
    return in ? *in : idle;
}

}  // namespace game::cam
