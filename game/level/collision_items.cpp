/*
 * Turns contacts between the player's vehicle and scene items into a hit count on the level
 * manager. Both components follow the same path: refuse hits while cooling down, check for the
 * player, find a live manager, count, start the cool-down, refresh the text and fail the level at
 * the limit. The count is shared through the manager, but the cool-down flag belongs to the single
 * item, so hitting two items within a second counts twice.
 */
#include "game/level/collision_items.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ads/ads_manager.h"
#include "game/level/level_common.h"
#include "game/level/parking_manager.h"

#include <string>

namespace game {

namespace {

constexpr float kCoolDown = 3;
constexpr int kFailingHit = 3;

// Either tag is enough: the object that was touched, or the rigid body it belongs to. Both
// pointers may be null.
bool hitByPlayer(const eng::Collision& c) {
    if (c.gameObject && c.gameObject->tag() == kPlayerTag) return true;
    return c.rigidbody && c.rigidbody->gameObject().tag() == kPlayerTag;
}

void countHit(ParkingManager& m) {
    m.CollisionCount += 1;
    if (m.AlarmSound) m.AlarmSound->play();
}

void showCount(ParkingManager& m) {
    if (m.CollistionCountText) m.CollistionCountText->setText(std::to_string(m.CollisionCount));
}

// Panel and sound are optional on the manager. The clip has to be set before play(), because the
// source may hold another one.
void showFailure(ParkingManager& m) {
    if (m.FailedMenu) m.FailedMenu->setActive(true);
    if (m.As) {
        m.As->clip = m.clipLost;
        m.As->play();
    }
}

/// The level manager to count on, or null: none yet (before the look-up), or one already removed
/// by a failing hit. A removed manager lingers until the frame ends, and a second item hit in the
/// same physics step must not fail the level again (sound, log line and advert twice).
ParkingManager* liveManager(const eng::Ref<ParkingManager>& ref) {
    ParkingManager* m = ref.get();
    return m && !m->removed() ? m : nullptr;
}

}  // namespace

// ---- CollisionItem ---------------------------------------------------------------------------

void CollisionItem::start() { invoke("getmanager", 0.5f); }

// When no manager is found the reference stays null, and liveManager() makes hits pass uncounted.
void CollisionItem::getmanager() { triggerManager = findLevelManager(world()); }

// The caller sets CanCollid and this clears it. Hits are refused in between, so they start no
// second timer.
eng::Routine CollisionItem::CanCollids() {
    co_await eng::waitSeconds(kCoolDown);
    CanCollid = false;
}

void CollisionItem::onCollisionEnter(const eng::Collision& collision) {
    if (CanCollid) return;
    if (!hitByPlayer(collision)) return;
    ParkingManager* m = liveManager(triggerManager);
    if (!m) return;  // before the look-up, or after the level failed: nothing to count on
    countHit(*m);
    CanCollid = true;
    startRoutine(CanCollids());
    showCount(*m);
    // Counts 1 and 2 skip this block and 3 enters it.
    if (m->CollisionCount >= kFailingHit) {
        showFailure(*m);
        if (m->Controller) m->Controller->setActive(false);
        makePlayerKinematic(world());
        eng::logLine("LEvel check");
        requestInterstitial();
        // Comes last, since the lines above still use the manager. From here on liveManager()
        // returns null for the other items.
        m->removeAfterCollisionFailure();
    }
}

// ---- CollisionItemCar ------------------------------------------------------------------------

void CollisionItemCar::start() { triggerManager = findLevelManager(world()); }

eng::Routine CollisionItemCar::CanCollids() {
    co_await eng::waitSeconds(kCoolDown);
    CanCollid = false;
}

eng::Routine CollisionItemCar::CarAlarm() {
    for (;;) {
        // Lights that are gone are skipped. Each one flips from its own state, so two that begin
        // in opposite states blink in turn.
        for (auto& light : AlarmLights)
            if (eng::Light* l = light.get()) l->setEnabled(!l->enabled());
        co_await eng::waitSeconds(AlarmDelay);
    }
}

void CollisionItemCar::onCollisionEnter(const eng::Collision& collision) {
    if (CanCollid || !hitByPlayer(collision)) return;
    ParkingManager* m = liveManager(triggerManager);
    if (!m) return;
    countHit(*m);
    startRoutine(CarAlarm());
    // This is the car's own sound, separate from the manager's AlarmSound that countHit() has just
    // started.
    if (auto* alarm = gameObject().getComponent<eng::AudioSource>()) alarm->play();
    CanCollid = true;
    startRoutine(CanCollids());
    showCount(*m);
    // The count includes hits on other items: after two obstacles, the first hit on this car
    // already fails the level.
    if (m->CollisionCount >= kFailingHit) {
        showFailure(*m);
        m->removeAfterCollisionFailure();
    }
}

void registerCollisionItems(eng::TypeRegistry& r) {
    r.add<CollisionItem>("CollisionItem", [](auto& t) {
        t.field("triggerManager", &CollisionItem::triggerManager);
        t.field("CanCollid", &CollisionItem::CanCollid);
        t.op("getmanager", &CollisionItem::getmanager);
    });
    r.add<CollisionItemCar>("CollisionItemCar", [](auto& t) {
        t.field("triggerManager", &CollisionItemCar::triggerManager);
        t.field("CanCollid", &CollisionItemCar::CanCollid);
        t.field("AlarmLights", &CollisionItemCar::AlarmLights);
        t.field("AlarmDelay", &CollisionItemCar::AlarmDelay);
    });
}

}  // namespace game
