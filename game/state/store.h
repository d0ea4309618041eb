// Reaching the saved progress store from game code, and its first-run set-up.
#pragma once

#include "engine/prefs/prefs.h"

namespace eng {
class World;
}

namespace game {

/// The world's store; a world without one (a unit test) gets a fresh in-memory store.
eng::Prefs& prefsOf(eng::World& world);

/// What the main-menu hub runs when it is created: nothing if "FirstRun" is 3, otherwise
/// FirstRun, the three LevelNums, AmbientSound, Sea, the three first vehicles, then Coins
/// (= startingScore, not added), in that order.
void runFirstRunInitialisation(eng::Prefs& prefs, int startingScore);

/// The vehicle-select screen's reduced form: if "FirstRun" is not 3, the three first vehicles
/// and then "FirstRun"; no coins and no level counts.
void runVehicleSelectFirstRun(eng::Prefs& prefs);

/// The rim shop's start: rim set 0 owned for vehicles 0 and 1 (written every time).
void grantStarterRims(eng::Prefs& prefs);

}  // namespace game
