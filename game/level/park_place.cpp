/*
 * Tells the level manager how the vehicle stands in the parking place, and turns a guide object
 * towards that place. The two trigger components write flags on the manager and judge nothing
 * themselves. The guide has its own sequence: startUp() finds the place and the carrier and then
 * lets update() work, which follows the carrier, moves on to another place if the current one is
 * hidden, and aims at it until close.
 */
#include "game/level/park_place.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/level/level_common.h"
#include "game/level/parking_manager.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace game {

// ---- ParkingTrigger --------------------------------------------------------------------------

void ParkingTrigger::write(eng::Collider& other, bool value) {
    // Trailer colliders count like the vehicle's own; others leave the flag untouched.
    if (!colliderTagged(other, kPlayerTag) && !colliderTagged(other, "Trailer")) return;
    ParkingManager* m = tManager.get();
    if (!m) return;
    // No count of colliders inside: one leaving clears the flag until the next stay sets it.
    switch (tNum) {
        // Volumes are numbered from 1 and flags from 0, so tNum 3 writes t2. Other numbers write
        // nothing.
        case 1: m->t0 = value; break;
        case 2: m->t1 = value; break;
        case 3: m->t2 = value; break;
        case 4: m->t3 = value; break;
        default: break;
    }
}

void ParkingTrigger::onTriggerStay(eng::Collider& other) { write(other, true); }
void ParkingTrigger::onTriggerExit(eng::Collider& other) { write(other, false); }

// ---- TriggerFrontBack ------------------------------------------------------------------------

void TriggerFrontBack::write(eng::Collider& other, bool value) {
    ParkingManager* m = manager.get();
    if (!m) return;
    // A volume answers to its own end of the vehicle alone. If the back stands in the front
    // volume, tFront is not set.
    if (triggerType == TriggerType::Front) {
        if (colliderTagged(other, "Front")) m->tFront = value;
    } else if (colliderTagged(other, "Back")) {
        m->tBack = value;
    }
}

void TriggerFrontBack::onTriggerEnter(eng::Collider& other) { write(other, true); }
void TriggerFrontBack::onTriggerExit(eng::Collider& other) { write(other, false); }

// ---- Helper ----------------------------------------------------------------------------------

void Helper::start() { startRoutine(startUp()); }

eng::Routine Helper::startUp() {
    if (world().activeSceneName() == "MainMenu") {
        // Ends before Started is set, so update() does nothing for a guide in the menu.
        world().destroy(&gameObject());
        co_return;
    }
    co_await eng::waitSeconds(0.02f);
    Started = true;
    // The place is looked up even if the scene supplied one, whereas a carrier set in the scene is
    // kept.
    Target = world().findWithTag("ParkPlace");
    if (!Carrier) Carrier = world().findWithTag(kPlayerTag);
}

void Helper::update() {
    if (!Started) return;
    eng::Transform& tr = transform();
    // Carried above the vehicle, turning with its heading only, so the chase view keeps it in
    // sight and its distance to the place is the vehicle's.
    if (eng::GameObject* carrier = Carrier.get()) {
        // The heading comes from the horizontal part of the forward vector: (0, 0, 1) gives 0
        // degrees and (1, 0, 0) gives 90. Pitch and roll, as on a ramp, therefore do not swing the
        // offset.
        eng::vec3 f = carrier->transform().forward();
        float yaw = glm::degrees(std::atan2(f.x, f.z));
        tr.setPosition(carrier->transform().position() + eng::eulerToQuat(eng::vec3(0, yaw, 0)) * Offset);
    }
    // Drops the tilt left by an earlier lookAt() and keeps the heading.
    tr.setEulerAngles(eng::vec3(0, tr.eulerAngles().y, 0));
    eng::GameObject* target = Target.get();
    // A place that was hidden (swapped for another) hands the guide on to the shown one.
    if (!target || !target->activeInHierarchy()) {
        // If no other place is found, a hidden target that still exists remains in use.
        if (eng::GameObject* shown = world().findWithTag("ParkPlace")) Target = target = shown;
    }
    if (!target) return;
    eng::vec3 goal = target->transform().position();
    // Measured from the guide, so its height counts: carried 4 above a place level with the
    // vehicle, it is at least 4 away, and a smaller DistanceToHide would not be reached.
    float distance = glm::length(goal - tr.position());
    if (distance <= DistanceToHide) {
        if (auto* mesh = gameObject().getComponentInChildren<eng::MeshRenderer>()) mesh->setEnabled(false);
    } else {
        tr.lookAt(goal, eng::kUp);
    }
}

void registerParkPlace(eng::TypeRegistry& r) {
    r.add<ParkingTrigger>("ParkingTrigger", [](auto& t) {
        t.field("tNum", &ParkingTrigger::tNum);
        t.field("tManager", &ParkingTrigger::tManager);
    });
    r.add<TriggerFrontBack>("TriggerFrontBack", [](auto& t) {
        t.field("manager", &TriggerFrontBack::manager);
        t.field("triggerType", &TriggerFrontBack::triggerType);
    });
    // Started is a field as well: if the scene sets it, update() runs before startUp() has looked
    // anything up and relies on its own null checks.
    r.add<Helper>("Helper", [](auto& t) {
        t.field("Target", &Helper::Target);
        t.field("DistanceToHide", &Helper::DistanceToHide);
        t.field("Started", &Helper::Started);
        t.field("Carrier", &Helper::Carrier);
        t.field("Offset", &Helper::Offset);
    });
}

}  // namespace game
