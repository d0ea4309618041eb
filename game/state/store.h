// Reaching the saved progress store from game code, and its first-run set-up.
#pragma once

#include "engine/prefs/prefs.h"

#include <cstdint>
#include <string>

namespace eng {
class World;
}

namespace game {

/// The world's store; a world without one (a unit test) gets a fresh in-memory store.
eng::Prefs& prefsOf(eng::World& world);

/// `value + delta` held within the range of a stored integer. Stored numbers come from a file a
/// player can edit: a balance or a counter at a limit must stay there, never wrap round.
std::int32_t addClamped(std::int64_t value, std::int64_t delta);

/// Reads the integer at `key`, writes it back moved by `delta` (held at the limits), returns it.
std::int32_t addToStored(eng::Prefs& prefs, const std::string& key, std::int64_t delta);

/// What the main-menu hub runs when it is created: nothing if "FirstRun" is 3, otherwise
/// FirstRun, the three LevelNums, AmbientSound, Sea, the three first vehicles, then Coins
/// (= startingScore, not added), in that order, as one group: a kill leaves all or none of it.
void runFirstRunInitialisation(eng::Prefs& prefs, int startingScore);

/// The vehicle-select screen's reduced form: if "FirstRun" is not 3, the three first vehicles
/// and then "FirstRun"; no coins and no level counts. One group, as above.
void runVehicleSelectFirstRun(eng::Prefs& prefs);

/// The rim shop's start: rim set 0 owned for vehicles 0 and 1 (written every time).
void grantStarterRims(eng::Prefs& prefs);

}  // namespace game
