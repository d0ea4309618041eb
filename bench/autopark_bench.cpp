// The automatic driver over every level with every vehicle of its class, day and night: one row
// per run with completed, the level's clock, hits, the planner's wall time and the simulated
// seconds per wall second. Not a Google Benchmark: each run is one long drive.
//
// usage: autopark_bench [Car|Bus|Truck [LEVEL]] [--day|--night] [--vehicle N]
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "game/autopilot/driver.h"
#include "game/autopilot/level_classes.h"
#include "game/level/parking_manager.h"
#include "tests/support/full_game.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using game::LevelClass;

struct Row {
    bool parked = false;
    float clock = 0;  // game seconds from the driver's start to the end
    int hits = 0;
    double planMs = 0, wall = 0;
    std::string status;
};

Row drive(const LevelClass& c, int level, int vehicle, bool night) {
    Row row;
    eng::World world;
    support::installGame(world);
    auto* prefs = world.service<eng::Prefs>();
    if (!prefs) {
        row.status = "no store";
        return row;
    }
    std::string cls = c.name;
    prefs->setInt(cls + "LevelID", level);
    prefs->setInt(cls + "LevelNum", level + 1);
    prefs->setInt(cls + "ID", vehicle);
    prefs->setInt(cls + std::to_string(vehicle), 3);
    if (!world.loadSceneNow(night ? c.night : c.day)) {
        row.status = "the scene did not load";
        return row;
    }
    const float dt = 1.f / 60.f;
    for (int i = 0; i < 60; ++i) world.step(dt);
    eng::Ref<game::AutoDriver> driver(world.createObject("AutoDriver")->addComponent<game::AutoDriver>());
    float start = world.time().time;
    auto t0 = std::chrono::steady_clock::now();
    while (driver && !driver->finished() && world.time().time - start < 300 && !world.quitRequested()) world.step(dt);
    row.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    row.clock = world.time().time - start;
    if (!driver) {
        row.status = "the scene went away";
        return row;
    }
    row.parked = driver->state() == game::AutoDriver::State::Parked;
    row.hits = driver->hits();
    row.planMs = driver->planSeconds() * 1000;
    row.status = driver->status();
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    std::string onlyClass;
    int onlyLevel = -1, onlyVehicle = -1, onlyNight = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--day") onlyNight = 0;
        else if (a == "--night") onlyNight = 1;
        else if (a == "--vehicle" && i + 1 < argc) onlyVehicle = std::atoi(argv[++i]);
        else if (onlyClass.empty()) onlyClass = a;
        else onlyLevel = std::atoi(a.c_str());
    }
    eng::Log::get().setEcho(false);
    eng::registerAllTypes();
    std::printf("| class | level | vehicle | light | parked | clock s | hits | planner ms | sim s / wall s | note |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    int runs = 0, parked = 0;
    for (const LevelClass& c : game::kLevelClasses) {
        if (!onlyClass.empty() && onlyClass != c.name) continue;
        for (int level = 0; level < c.levels; ++level) {
            if (onlyLevel >= 0 && level != onlyLevel) continue;
            for (int v = 0; v < c.vehicles; ++v) {
                if (onlyVehicle >= 0 && v != onlyVehicle) continue;
                for (int night = 0; night < 2; ++night) {
                    if (onlyNight >= 0 && night != onlyNight) continue;
                    Row r = drive(c, level, v, night == 1);
                    ++runs;
                    parked += r.parked;
                    std::printf("| %s | %d | %d | %s | %s | %.1f | %d | %.0f | %.0f | %s |\n", c.name, level, v,
                                night ? "night" : "day", r.parked ? "yes" : "NO", double(r.clock), r.hits, r.planMs,
                                r.wall > 0 ? double(r.clock) / r.wall : 0.0, r.parked ? "" : r.status.c_str());
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("\n%d of %d runs parked\n", parked, runs);
    return 0;
}
