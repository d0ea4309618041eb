// A small world for unit tests: the log silenced and cleared, a fixed frame time, and a store
// kept in memory on request. Suites derive their fixtures from SmallWorld and build their own
// objects in code; a world held by pointer uses the free functions.
#pragma once

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace support {

inline constexpr float kDt = 1.f / 60.f;

/// The shipped assets folder (ctest sets PARKING_ASSETS; "assets" from the top otherwise).
inline std::string assetsDir() {
    const char* env = std::getenv("PARKING_ASSETS");
    return env ? env : "assets";
}

/// No echo to the terminal, and a fresh in-memory record for the next check.
inline void quietLog() {
    eng::Log::get().setEcho(false);
    eng::Log::get().clear();
}

/// Whole frames at the fixed frame time.
inline void frames(eng::World& world, int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) world.step(dt);
}
/// Frames until `s` seconds of game time have passed (at time scale 1).
inline void seconds(eng::World& world, float s, float dt = kDt) { frames(world, int(s / dt + 0.5f), dt); }

/// The progress store, in memory (added on first use).
inline eng::Prefs& memoryStore(eng::World& world) {
    if (auto* p = world.service<eng::Prefs>()) return *p;
    return *world.addService(std::make_unique<eng::Prefs>(":memory:"));
}

class SmallWorld {
public:
    SmallWorld() { quietLog(); }
    virtual ~SmallWorld() = default;
    void frames(int n) { support::frames(world, n); }
    void seconds(float s) { support::seconds(world, s); }
    eng::Prefs& store() { return memoryStore(world); }

    eng::World world;
};

}  // namespace support
