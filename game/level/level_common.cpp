/*
 * Looks up the level manager and the player's body by tag, afresh on each call, and formats
 * numbers for the time texts. A look-up gives null when the object or its component is missing, so
 * callers must check.
 */
#include "game/level/level_common.h"
#include "engine/core/parse.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/level/parking_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace game {

ParkingManager* findLevelManager(eng::World& world) {
    eng::GameObject* go = world.findWithTag(kManagerTag);
    return go ? go->getComponent<ParkingManager>() : nullptr;
}

eng::Rigidbody* playerBody(eng::World& world) {
    eng::GameObject* go = world.findWithTag(kPlayerTag);
    if (!go) return nullptr;
    // The tag is on the body's object and on its colliders' objects alike.
    if (auto* rb = go->getComponentInParent<eng::Rigidbody>()) return rb;
    // Reached when the tagged object sits above the body in the hierarchy.
    return go->getComponentInChildren<eng::Rigidbody>();
}

void makePlayerKinematic(eng::World& world) {
    if (eng::Rigidbody* rb = playerBody(world)) rb->setKinematic(true);
}

bool colliderTagged(const eng::Collider& c, const char* tag) { return c.gameObject().tag() == tag; }

std::string shortestText(float v) { return eng::shortestText(v); }

// Fractions are kept: 7.5 gives "07.5" and 12 gives "12".
std::string padShortest(float v) {
    std::string s = shortestText(v);
    if (v < 10) s.insert(s.begin(), '0');
    return s;
}

// 9.7 gives "09" and 10.2 gives "10".
std::string padFloor(float v) {
    float down = std::floor(v);
    std::string s = shortestText(down == 0 ? 0.f : down);  // no "-0"
    if (v < 10) s.insert(s.begin(), '0');
    return s;
}

}  // namespace game
