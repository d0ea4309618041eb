// Collision penalties: obstacles and parked cars count the player's hits into the level manager,
// each at most once per 3 s, and the third counted hit fails the level. A parked car also sets
// off its alarm: its own alarm sound and lights that blink until the scene ends.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

#include <vector>

namespace eng {
class Light;
}

namespace game {

class ParkingManager;

/// An obstacle. Its manager is looked up 0.5 s after start; a hit before that is ignored.
class CollisionItem : public eng::Component {
public:
    eng::Ref<ParkingManager> triggerManager;
    bool CanCollid = false;  ///< cooling down after a counted hit

    void getmanager();
    /// Cool-down: 3 s of game time, then hits count again.
    eng::Routine CanCollids();

    void start() override;
    void onCollisionEnter(const eng::Collision& collision) override;
};

/// A parked car: counts hits like an obstacle and sets off its alarm; its third hit shows the
/// failure panel but leaves the vehicle drivable.
class CollisionItemCar : public eng::Component {
public:
    eng::Ref<ParkingManager> triggerManager;
    bool CanCollid = false;
    std::vector<eng::Ref<eng::Light>> AlarmLights;
    float AlarmDelay = 1;  ///< seconds between two toggles of the lights

    eng::Routine CanCollids();
    /// Toggles every alarm light, then waits AlarmDelay, for ever.
    eng::Routine CarAlarm();

    void start() override;
    void onCollisionEnter(const eng::Collision& collision) override;
};

void registerCollisionItems(eng::TypeRegistry& r);

}  // namespace game
