#include "game/state/store.h"

#include "engine/core/world.h"
#include "game/state/keys.h"

#include <memory>

namespace game {

eng::Prefs& prefsOf(eng::World& world) {
    if (auto* p = world.service<eng::Prefs>()) return *p;
    return *world.addService(std::make_unique<eng::Prefs>(":memory:"));
}

static constexpr VehicleType kClasses[] = {VehicleType::Car, VehicleType::Bus, VehicleType::Truck};

void runFirstRunInitialisation(eng::Prefs& prefs, int startingScore) {
    if (isYes(prefs.getInt(keys::kFirstRun))) return;
    prefs.setInt(keys::kFirstRun, kYes);
    for (VehicleType t : kClasses) prefs.setInt(keys::levelNum(t), 1);
    prefs.setInt(keys::kAmbientSound, kYes);
    prefs.setInt(keys::kSea, kYes);
    for (VehicleType t : kClasses) prefs.setInt(keys::owned(t, 0), kYes);
    prefs.setInt(keys::kCoins, startingScore);
}

void runVehicleSelectFirstRun(eng::Prefs& prefs) {
    if (isYes(prefs.getInt(keys::kFirstRun))) return;
    for (VehicleType t : kClasses) prefs.setInt(keys::owned(t, 0), kYes);
    prefs.setInt(keys::kFirstRun, kYes);
}

void grantStarterRims(eng::Prefs& prefs) {
    prefs.setInt(keys::ring(0, 0), kYes);
    prefs.setInt(keys::ring(1, 0), kYes);
}

}  // namespace game
