/*
 * Gives the camera components their shared arithmetic and look-ups, with no changing state kept
 * between calls. The line search, firstObstacle, casts from hit to hit: inTree tells whether a hit
 * belongs to something ignored, and insideBox gives the way out of an ignored box, so that the
 * next cast starts beyond it.
 */
#include "game/cameras/camera_common.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

#include <cmath>

namespace game::cam {

eng::GameObject* findVehicle(eng::World& world) { return world.findWithTag("Player"); }

// One turn is added or taken at most: 370 becomes 10 before the clamp, but 800 becomes 440 and
// ends at max when max is lower.
float clampAngle(float angle, float min, float max) {
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return eng::mathf::clamp(angle, min, max);
}

eng::quat nlerp(const eng::quat& a, const eng::quat& b, float t) {
    t = eng::mathf::clamp01(t);
    // q and -q are the same rotation; flipping b when the dot product is negative makes the blend
    // take the shorter way.
    eng::quat to = glm::dot(a, b) < 0.f ? -b : b;
    eng::quat q(a.w + (to.w - a.w) * t, a.x + (to.x - a.x) * t, a.y + (to.y - a.y) * t,
                a.z + (to.z - a.z) * t);
    float len = glm::length(q);
    return len > 1e-9f ? q / len : b;
}

bool sameRotation(const eng::quat& a, const eng::quat& b) {
    // The dot product of unit rotations is the cosine of half the angle between them, so this
    // limit accepts about 0.16 degrees.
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

bool inTree(const eng::GameObject* go, const eng::GameObject* root) {
    if (!root) return false;
    for (; go; go = go->parent())
        if (go == root) return true;
    return false;
}

namespace {

// How far a line from `p` along `dir` runs on inside a box collider (0 when it is not inside):
// the physics may report the box a line starts in, so the search steps out of it in one go.
float insideBox(const eng::BoxCollider& box, const eng::vec3& p, const eng::vec3& dir) {
    const eng::Transform& t = box.transform();
    const glm::mat4 toLocal = t.worldToLocalMatrix();
    const eng::vec3 o = eng::vec3(toLocal * glm::vec4(p, 1)) - box.center;
    // Not normalised after the transform, so the exit found below is a distance along dir in world
    // units even when the box is scaled.
    const eng::vec3 d = eng::vec3(toLocal * glm::vec4(dir, 0));
    const eng::vec3 half = box.size * 0.5f;
    float exit = INFINITY;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(o[k]) > half[k] + 1e-4f) return 0.f;
        // Distance to the face ahead on this axis; the nearest of them is the way out. With half
        // 1, offset -0.5 and direction 1 it is (1 + 0.5) / 1 = 1.5.
        if (std::abs(d[k]) > 1e-9f) exit = std::min(exit, ((d[k] > 0 ? half[k] : -half[k]) - o[k]) / d[k]);
    }
    return std::isfinite(exit) ? std::max(exit, 0.f) : 0.f;
}

}  // namespace

bool firstObstacle(const eng::PhysicsWorld& physics, const eng::vec3& from, const eng::vec3& to,
                   const eng::GameObject* ignoreA, const eng::GameObject* ignoreB, float& distance,
                   const eng::Camera* seenBy) {
    const float length = glm::length(to - from);
    if (length < 1e-6f) return false;
    const eng::vec3 dir = (to - from) / length;
    // Pass through the ignored colliders (out of a box at once, else in short steps) and look on.
    eng::vec3 start = from;
    // Bounded so that a line through many ignored colliders ends; after 16 of them the way counts
    // as clear.
    for (int i = 0; i < 16; ++i) {
        eng::RaycastHit hit;
        if (!physics.linecast(start, to, hit)) return false;
        const eng::GameObject* owner = hit.collider ? &hit.collider->gameObject() : nullptr;
        if (!inTree(owner, ignoreA) && !inTree(owner, ignoreB) && !(seenBy && owner && seenBy->cutsAway(*owner))) {
            // Measured from the original start, not from where the last skip ended.
            distance = glm::dot(hit.point - from, dir);
            return true;
        }
        // The extra 0.05 carries the next cast past the surface just hit, which it could otherwise
        // report again.
        float skip = 0.05f;
        if (auto* box = dynamic_cast<const eng::BoxCollider*>(hit.collider)) skip += insideBox(*box, hit.point, dir);
        start = hit.point + dir * skip;
        if (glm::dot(to - start, dir) <= 0.f) return false;
    }
    return false;
}

// The idle input is static so that the returned reference stays valid after the call.
const eng::Input& inputOf(eng::World& world) {
    static const eng::Input idle;
    const eng::Input* in = world.service<eng::Input>();
    return in ? *in : idle;
}

}  // namespace game::cam
