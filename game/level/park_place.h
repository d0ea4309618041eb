// The park place: four sub-area volumes and the front and back volumes write the level manager's
// six occupancy flags; the guide arrow points at the place until the vehicle comes close.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace game {

class ParkingManager;

/// A sub-area of the place: while the vehicle's body (or its trailer) stays inside, flag `tNum`
/// of the manager is set (1 -> t0, 2 -> t1, 3 -> t2, 4 -> t3); any other number reports nothing.
class ParkingTrigger : public eng::Component {
public:
    int tNum = 0;
    eng::Ref<ParkingManager> tManager;

    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    void write(eng::Collider& other, bool value);
};

enum class TriggerType { Front = 0, Back = 1 };

/// An end volume of the place: watches the vehicle's "Front" (or "Back") marker.
class TriggerFrontBack : public eng::Component {
public:
    eng::Ref<ParkingManager> manager;
    TriggerType triggerType = TriggerType::Front;

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    void write(eng::Collider& other, bool value);
};

/// The guide arrow: stays level and points at the object tagged "ParkPlace"; once within
/// `DistanceToHide` of it, it hides its mesh for the rest of the level. It rides with `Carrier`
/// (the object tagged "Player" when none is set) at `Offset` in the carrier's level frame.
class Helper : public eng::Component {
public:
    eng::Ref<eng::GameObject> Target;
    float DistanceToHide = 0;
    bool Started = false;
    eng::Ref<eng::GameObject> Carrier;
    eng::vec3 Offset{0, 0, 0};

    void start() override;
    void update() override;

private:
    eng::Routine startUp();
};

void registerParkPlace(eng::TypeRegistry& r);

}  // namespace game

ENG_ENUM_NAMES(game::TriggerType, "Front", "Back");
