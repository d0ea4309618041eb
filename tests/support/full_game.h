// The whole game in a test or a benchmark, as `parking --headless` runs it: every module's types
// registered and every module installed, the store in memory, no adverts, the shipped assets
// (PARKING_ASSETS). Link parking_modules.
#pragma once

#include "engine/core/module.h"
#include "engine/core/world.h"
#include "tests/support/small_world.h"

#include <cstdlib>
#include <string>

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

/// The options of a windowed benchmark run: 1280 x 720 on SDL's offscreen driver, no vsync, the
/// store in memory, no adverts; `quality` < 0 leaves the choice to the game. The assets are the
/// shipped ones found beside the binary unless PARKING_ASSETS names others.
inline eng::AppOptions windowedOptions(int quality) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    eng::AppOptions o;
    o.headless = false;
    o.width = 1280;
    o.height = 720;
    o.prefsPath = ":memory:";
    o.ads = "none";
    o.extra.emplace("vsync", "0");
    if (quality >= 0) o.extra.emplace("quality", std::to_string(quality));
    if (const char* a = std::getenv("PARKING_ASSETS")) o.assetsDir = a;
    return o;
}

class FullGame : public SmallWorld {
public:
    explicit FullGame(const eng::AppOptions& options = gameOptions()) { installGame(world, options); }
};

}  // namespace support
