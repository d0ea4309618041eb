// The automatic driver over every level with every vehicle of its class, day and night: one row
// per run with completed, the level's clock, hits, the planner's wall time and the simulated
// seconds per wall second. Not a Google Benchmark: each run is one long drive.
//
// usage: autopark_bench [Car|Bus|Truck [LEVEL]] [--day|--night] [--vehicle N] [--log] [--plan [--map DIR]]
// --plan only searches from the start (no driving): the first plan's processor time (this thread's,
// so a loaded machine moves it less than the wall clock), its moves, tries and gear changes;
// --map writes each level's map with the plan, the start and the goal as a PPM picture into DIR;
// --log echoes the game's log (the driver's plans, replans, hits and where it stopped).
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "game/autopilot/driver.h"
#include "game/autopilot/level_map.h"
#include "game/autopilot/level_classes.h"
#include "game/level/parking_manager.h"
#include "tests/support/full_game.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <time.h>

namespace {

using game::LevelClass;

struct Row {
    bool parked = false;
    float clock = 0;  // game seconds from the driver's start to the end
    int hits = 0;
    double planMs = 0, wall = 0;
    std::string status;
};

// The level chosen and the vehicle owned as the menus would leave them, the scene loaded and
// settled for a second; false (with the row's status) when it cannot be.
bool enterLevel(eng::World& world, const LevelClass& c, int level, int vehicle, bool night, Row& row) {
    support::installGame(world);
    auto* prefs = world.service<eng::Prefs>();
    if (!prefs) {
        row.status = "no store";
        return false;
    }
    std::string cls = c.name;
    prefs->setInt(cls + "LevelID", level);
    prefs->setInt(cls + "LevelNum", level + 1);
    prefs->setInt(cls + "ID", vehicle);
    prefs->setInt(cls + std::to_string(vehicle), 3);
    if (!world.loadSceneNow(night ? c.night : c.day)) {
        row.status = "the scene did not load";
        return false;
    }
    for (int i = 0; i < 60; ++i) world.step(1.f / 60.f);
    return true;
}

Row drive(const LevelClass& c, int level, int vehicle, bool night) {
    Row row;
    eng::World world;
    if (!enterLevel(world, c, level, vehicle, night, row)) return row;
    const float dt = 1.f / 60.f;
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

// The map as a picture: blocked cells black, free floor shaded by clearance, the plan red
// (reverse runs orange), the trailer's axle blue.
void writeMap(const std::string& file, const game::autopilot::Grid& g, const game::autopilot::VehicleShape& shape,
              const game::autopilot::Plan& plan, const game::autopilot::Pose& start, const game::autopilot::Pose& goal) {
    std::vector<unsigned char> rgb(size_t(g.nx) * g.nz * 3);
    for (int k = 0; k < g.nz; ++k)
        for (int i = 0; i < g.nx; ++i) {
            float c = g.clear[size_t(k) * g.nx + i];
            unsigned char v = c <= 0 ? 0 : (unsigned char)(std::min(1.f, 0.4f + c / 6) * 255);
            // Row 0 at the top is the far (+z) side: north up, x to the right.
            size_t o = (size_t(g.nz - 1 - k) * g.nx + i) * 3;
            rgb[o] = rgb[o + 1] = rgb[o + 2] = v;
        }
    auto dot = [&](float x, float z, unsigned char r, unsigned char gr, unsigned char b) {
        int i = int((x - g.x0) / g.cell), k = int((z - g.z0) / g.cell);
        if (i < 0 || k < 0 || i >= g.nx || k >= g.nz) return;
        size_t o = (size_t(g.nz - 1 - k) * g.nx + i) * 3;
        rgb[o] = r, rgb[o + 1] = gr, rgb[o + 2] = b;
    };
    for (const auto& p : plan.explored) dot(p.x, p.z, 120, 200, 120);
    for (const auto& pt : plan.points) {
        const auto& p = pt.pose;
        dot(p.x, p.z, 230, pt.dir > 0 ? 0 : 140, 0);
        if (shape.hasTrailer) {
            float hx = p.x - std::sin(p.yaw) * shape.hitchBehind, hz = p.z - std::cos(p.yaw) * shape.hitchBehind;
            dot(hx - std::sin(p.trailerYaw) * shape.trailerLength, hz - std::cos(p.trailerYaw) * shape.trailerLength, 0, 0, 230);
        }
    }
    // The start (magenta) and the goal (cyan): the rear axle and a metre and a half of heading.
    for (auto [p, r, gr, b] : {std::tuple{start, 230, 0, 230}, std::tuple{goal, 0, 200, 230}})
        for (float t = 0; t <= 1.5f; t += 0.05f) dot(p.x + std::sin(p.yaw) * t, p.z + std::cos(p.yaw) * t, r, gr, b);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", g.nx, g.nz);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Only the first search, from where the level puts the vehicle.
Row planOnly(const LevelClass& c, int level, int vehicle, bool night, const std::string& mapDir) {
    namespace ap = game::autopilot;
    Row row;
    eng::World world;
    if (!enterLevel(world, c, level, vehicle, night, row)) return row;
    ap::VehicleRig rig;
    if (!ap::readVehicle(world, rig, row.status)) return row;
    eng::GameObject* stand = nullptr;
    for (eng::GameObject* s : world.findAllWithTag("Stand"))
        if (s->activeInHierarchy()) stand = s;
    if (!stand) {
        row.status = "no stand point";
        return row;
    }
    ap::Pose start = ap::poseOf(rig), goal = ap::standPose(rig, *stand);
    double t0 = threadSeconds();
    ap::Grid grid = ap::buildGrid(ap::levelSolids(world, rig.root), ap::mapAround(rig, start, goal, stand->transform().position().y));
    ap::Plan plan = ap::planFor(grid, rig.shape, start, goal, !mapDir.empty());
    row.planMs = (threadSeconds() - t0) * 1000;
    row.parked = plan.found;
    int changes = 0;
    for (size_t i = 1; i < plan.points.size(); ++i) changes += plan.points[i].dir != plan.points[i - 1].dir;
    row.status = (plan.found ? "" : plan.why + ", ") + std::to_string(plan.expansions) + " moves, " + std::to_string(plan.tries) +
                 " tries, " + std::to_string(changes) + " gear changes";
    row.clock = float(plan.points.size()) * 0.1f;  // the plan's length
    if (!mapDir.empty())
        writeMap(mapDir + "/" + std::string(c.name) + std::to_string(level) + "_" + std::to_string(vehicle) + ".ppm", grid, rig.shape, plan, start, goal);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    std::string onlyClass;
    int onlyLevel = -1, onlyVehicle = -1, onlyNight = -1;
    bool planning = false, log = false;
    std::string mapDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--day") onlyNight = 0;
        else if (a == "--night") onlyNight = 1;
        else if (a == "--vehicle" && i + 1 < argc) onlyVehicle = std::atoi(argv[++i]);
        else if (a == "--plan") planning = true;
        else if (a == "--log") log = true;
        else if (a == "--map" && i + 1 < argc) mapDir = argv[++i];
        else if (onlyClass.empty()) onlyClass = a;
        else onlyLevel = std::atoi(a.c_str());
    }
    eng::Log::get().setEcho(log);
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
                    Row r = planning ? planOnly(c, level, v, night == 1, mapDir) : drive(c, level, v, night == 1);
                    ++runs;
                    parked += r.parked;
                    std::printf("| %s | %d | %d | %s | %s | %.1f | %d | %.0f | %.0f | %s |\n", c.name, level, v,
                                night ? "night" : "day", r.parked ? "yes" : "NO", double(r.clock), r.hits, r.planMs,
                                r.wall > 0 ? double(r.clock) / r.wall : 0.0, (r.parked && !planning) ? "" : r.status.c_str());
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("\n%d of %d runs %s\n", parked, runs, planning ? "found a plan" : "parked");
    return 0;
}
