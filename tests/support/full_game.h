// The whole game in a test or a benchmark, as `parking --headless` runs it: every module's types
// registered and every module installed, the store in memory, no adverts, the shipped assets
// (PARKING_ASSETS). Link parking_modules.
#pragma once

#include "engine/core/module.h"
#include "engine/core/world.h"
#include "tests/support/small_world.h"

namespace support {

/// The options of a headless test run.
inline eng::AppOptions gameOptions() {
    eng::AppOptions o;
    o.headless = true;
    o.prefsPath = ":memory:";
    o.ads = "none";
    o.assetsDir = assetsDir();
    return o;
}

/// Registers every type (once) and installs every module into `world`.
inline void installGame(eng::World& world, const eng::AppOptions& options = gameOptions()) {
    eng::registerAllTypes();
    eng::installAllModules(world, options);
}

class FullGame : public SmallWorld {
public:
    explicit FullGame(const eng::AppOptions& options = gameOptions()) { installGame(world, options); }
};

}  // namespace support
