/*
 * Gives game code its progress store, integer changes that stop at the 32-bit limits, and the
 * writes that set up a new player; the two first-run functions share the FirstRun flag, so
 * whichever runs first turns the other into a no-op.
 */
#include "game/state/store.h"

#include "engine/core/world.h"
#include "game/state/keys.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace game {

eng::Prefs& prefsOf(eng::World& world) {
    // The fallback store is added to the world as a service, so its contents are shared by later
    // callers.
    if (auto* p = world.service<eng::Prefs>()) return *p;
    return *world.addService(std::make_unique<eng::Prefs>(":memory:"));
}

std::int32_t addClamped(std::int64_t value, std::int64_t delta) {
    using Limits = std::numeric_limits<std::int32_t>;
    // Both sides fit in 33 bits for every caller's delta; clamp the inputs so the sum cannot wrap.
    const std::int64_t bound = std::int64_t(1) << 40;
    // 2147483647 plus 5 gives 2147483648 here, which the next clamp brings back to 2147483647.
    const std::int64_t sum = std::clamp(value, -bound, bound) + std::clamp(delta, -bound, bound);
    return std::int32_t(std::clamp<std::int64_t>(sum, Limits::min(), Limits::max()));
}

std::int32_t addToStored(eng::Prefs& prefs, const std::string& key, std::int64_t delta) {
    const std::int32_t v = addClamped(prefs.getInt(key), delta);
    prefs.setInt(key, v);
    return v;
}

static constexpr VehicleType kClasses[] = {VehicleType::Car, VehicleType::Bus, VehicleType::Truck};

void runFirstRunInitialisation(eng::Prefs& prefs, int startingScore) {
    // This test keeps a returning player's coins and level numbers from being reset.
    if (isYes(prefs.getInt(keys::kFirstRun))) return;
    eng::Prefs::Batch group(prefs);
    prefs.setInt(keys::kFirstRun, kYes);
    for (VehicleType t : kClasses) prefs.setInt(keys::levelNum(t), 1);
    prefs.setInt(keys::kAmbientSound, kYes);
    prefs.setInt(keys::kSea, kYes);
    for (VehicleType t : kClasses) prefs.setInt(keys::owned(t, 0), kYes);
    prefs.setInt(keys::kCoins, startingScore);
}

void runVehicleSelectFirstRun(eng::Prefs& prefs) {
    if (isYes(prefs.getInt(keys::kFirstRun))) return;
    eng::Prefs::Batch group(prefs);
    for (VehicleType t : kClasses) prefs.setInt(keys::owned(t, 0), kYes);
    prefs.setInt(keys::kFirstRun, kYes);
}

void grantStarterRims(eng::Prefs& prefs) {
    eng::Prefs::Batch group(prefs);
    prefs.setInt(keys::ring(0, 0), kYes);
    prefs.setInt(keys::ring(1, 0), kYes);
}

}  // namespace game
