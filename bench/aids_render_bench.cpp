// What drawing the driver aids costs the renderer a frame: the rear-view inset (its camera's pass
// and its frame on the panel) and the best-run ghost (its translucent copy of the vehicle, and the
// trailer's). A level is drawn at 1280 x 720 through SDL's offscreen driver (llvmpipe with no
// GPU), its vehicle reversing in a circle with the player's controls in the chase view, a kept
// run's ghost backing away beside it; the aid is switched off and on in alternating blocks of
// frames in the same world, so a shared machine's load falls on both sides alike. Run with
// LP_NUM_THREADS=2 (and two processors, as bench/run does) to imitate a weak machine.
//
// Counters: cpu_on_ms and cpu_off_ms, the process's processor time per frame (every rasteriser
// thread included) with the aid and without, and cpu_cost_ms the median over pairs of blocks of
// the difference: the robust figure on a shared machine. on_ms, off_ms and cost_ms: the same for the wall-clock frame. cost, the
// share of the frame the aid adds; budget_pct, cpu_cost_ms against the 0.2 ms a frame the aids
// may take together. inset_px: the inset's drawn pixels a frame.
//
// Counting instructions instead (the same count run after run, whatever the machine's load):
//   BENCH_FRAMES=6 ALSOFT_DRIVERS=none valgrind --tool=callgrind --instr-atstart=no
//     --smc-check=all-non-file bench/aids_render_bench --benchmark_filter=...
// stops game time at BENCH_PLACES (3) places on the circle, draws four blocks of that many frames
// at each, the aid on, off, off, on, and dumps each block's counts on its own ("aid on" /
// "aid off", read each dump's "totals" line; llvmpipe's generated code and threads included).
// BENCH_SHOT=folder saves a picture of each place with the aid and without.
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/platform/gl_api.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/aids/driver_aids.h"
#include "game/aids/ghost.h"
#include "game/level/level_common.h"
#include "game/level/parking_manager.h"
#include "game/state/keys.h"
#include "tests/support/full_game.h"
#include "tests/support/player_controls.h"

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.f / 60.f;
constexpr double kBudgetMs = 0.2;
enum Aid { Inset, Ghost, Both };
const char* kAidNames[] = {"inset", "ghost", "inset+ghost"};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

/// A kept run that backs straight away from where the vehicle (and its trailer) starts, at walking
/// pace, so its ghost stays in the chase view beside the reversing vehicle.
game::aids::GhostRun keptRun(eng::GameObject& vehicle, eng::GameObject* trailer, game::VehicleType cls, int level) {
    game::aids::GhostRun run;
    run.vehicleClass = cls;
    run.level = level;
    run.stars = 3;
    run.seconds = 120;
    const eng::vec3 back = -vehicle.transform().forward(), side = vehicle.transform().right() * 1.5f;
    for (int i = 0; i < 1200; ++i) {
        const eng::vec3 moved = back * (0.08f * float(i)) + side;
        run.vehicle.push_back({vehicle.transform().position() + moved, vehicle.transform().rotation()});
        if (trailer) run.trailer.push_back({trailer->transform().position() + moved, trailer->transform().rotation()});
    }
    return run;
}

void BM_AidDrawing(benchmark::State& state, const char* scene) {
    eng::Log::get().setEcho(false);
    eng::registerAllTypes();
    const eng::AppOptions options = support::windowedOptions(int(state.range(0)));
    const Aid aid = Aid(state.range(1));
    eng::World world;
    eng::installAllModules(world, options);
    auto* prefs = world.service<eng::Prefs>();
    auto* ghosts = world.service<game::aids::GhostStore>();
    if (world.quitRequested() || !prefs || !ghosts || !world.service<eng::Platform>()) {
        state.SkipWithError("no GL window (SDL offscreen driver unavailable)");
        return;
    }
    eng::automation::Runner runner(world, options);
    prefs->setInt("Loaded", 7);
    prefs->setInt(game::aids::kGhostOn, game::kYes);
    if (!world.loadSceneNow(scene)) {
        state.SkipWithError("the scene did not load");
        return;
    }
    game::ParkingManager* manager = nullptr;
    eng::GameObject* player = nullptr;
    for (int i = 0; i < 120 && !(manager && player); ++i) {  // the level places its vehicle as it starts
        world.step(kDt);
        manager = game::findLevelManager(world);
        player = world.findWithTag("Player");
    }
    if (!manager || !player) {
        state.SkipWithError("no level manager or player");
        return;
    }
    eng::GameObject* trailer = nullptr;
    if (auto* body = player->getComponent<eng::Rigidbody>())
        trailer = game::aids::hitchedTrailer(game::aids::trailerHitch(*player, body), body);
    // Kept as by an earlier attempt: the level's reload (a retry) finds it.
    ghosts->offer(keptRun(*player, trailer, manager->vType, prefs->getInt(game::keys::levelId(manager->vType))));
    if (!world.loadSceneNow(scene)) {
        state.SkipWithError("the scene did not load again");
        return;
    }
    world.step(kDt);
    std::string error = support::command(runner, "click", {"Canvas/Drive/StartEngine"});
    if (error.empty()) error = support::command(runner, "click", {"Canvas/Drive/SeatBelt"});
    if (error.empty()) error = support::command(runner, "click", {"Canvas/Drive/Controls/Reverse"});
    if (error.empty()) error = support::command(runner, "press", {"Canvas/Drive/Throttle"});
    if (error.empty()) error = support::command(runner, "press", {"Canvas/Drive/Controls/Arrows/Right"});
    for (int i = 0; i < 30 && error.empty(); ++i) world.step(kDt);
    auto* panel = world.findFirst<game::DriverAids>();
    game::RunGhost* runGhost = panel ? panel->runGhost() : nullptr;
    eng::GameObject* ghost = runGhost ? runGhost->ghost() : nullptr;
    eng::GameObject* ghostTrailer = world.find("BestRunGhostTrailer");
    eng::GameObject* rearCamera = world.find("RearViewCamera");
    if (error.empty() && (!panel || !panel->rearViewShown() || !rearCamera)) error = "the inset is not shown while reversing";
    if (error.empty() && !ghost) error = "no ghost";
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto set = [&](bool on) {
        if (aid != Ghost) {
            // The panel's aids would show the inset again at once: held still while it is off.
            panel->setEnabled(on);
            rearCamera->setActive(on);
            if (panel->rearView) panel->rearView->setActive(on);
        }
        if (aid != Inset) {
            ghost->setActive(on);
            if (ghostTrailer) ghostTrailer->setActive(on);
        }
    };
    const eng::vec4 viewport = panel->rearViewport();
    if (const char* counted = std::getenv("BENCH_FRAMES"); counted && std::atoi(counted) > 0) {
        // Counting under callgrind: game time stands still at each of a few places on the circle,
        // so the frames with and without the aid show the same picture; whole rounds of the
        // inset's new pictures.
        const int every = game::aids::kRearPictureEvery;
        const int frames = (std::atoi(counted) + every - 1) / every * every;
        const int places = std::max(1, std::getenv("BENCH_PLACES") ? std::atoi(std::getenv("BENCH_PLACES")) : 3);
        const char* shots = std::getenv("BENCH_SHOT");
        auto* renderer = world.service<eng::Renderer>();
        double draws[2] = {0, 0}, triangles[2] = {0, 0};
        for (auto _ : state) {
            for (int place = 0; place < places; ++place) {
                world.time().timeScale = 1;
                for (int i = 0; i < 24; ++i) world.step(kDt);
                world.time().timeScale = 0;
                CALLGRIND_START_INSTRUMENTATION;
                for (int block = 0; block < 4; ++block) {
                    const bool lit = block == 0 || block == 3;
                    set(lit);
                    for (int i = 0; i < 2; ++i) world.step(kDt);
                    // llvmpipe may still be rasterising the last frame: each block counts its own
                    // frames whole, or a frame's work slips across a dump with the threads' timing.
                    glFinish();
                    CALLGRIND_ZERO_STATS;
                    if (shots && block < 2)
                        renderer->requestScreenshot(std::string(shots) + "/place" + std::to_string(place) +
                                                    (lit ? "-on" : "-off") + ".png");
                    for (int i = 0; i < frames; ++i) {
                        world.step(kDt);
                        draws[lit] += renderer->stats.drawCalls;
                        triangles[lit] += renderer->stats.triangles;
                    }
                    glFinish();
                    if (lit) CALLGRIND_DUMP_STATS_AT("aid on");
                    else CALLGRIND_DUMP_STATS_AT("aid off");
                }
                CALLGRIND_STOP_INSTRUMENTATION;
            }
        }
        world.time().timeScale = 1;
        const double counts = 2.0 * frames * places;
        set(true);
        state.SetLabel(kAidNames[aid]);
        // What the aid adds to the renderer's work a frame (shadow maps' draws included).
        state.counters["draws_added"] = (draws[1] - draws[0]) / counts;
        state.counters["triangles_added"] = (triangles[1] - triangles[0]) / counts;
        state.counters["draws_off"] = draws[0] / counts;
        state.counters["triangles_off"] = triangles[0] / counts;
        support::command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
        support::command(runner, "release", {"Canvas/Drive/Throttle"});
        return;
    }
    double on = 0, off = 0, cpuOn = 0, cpuOff = 0;
    int onFrames = 0, offFrames = 0;
    std::vector<double> pairCost;  // processor ms a frame, each block with the aid less the block after
    constexpr int kFrames = 20;
    for (auto _ : state) {
        double lastOn = 0;
        for (int block = 0; block < 24; ++block) {
            const bool lit = block % 2 == 0;
            set(lit);
            for (int i = 0; i < 4; ++i) world.step(kDt);  // the switch settles; nothing is timed yet
            const double cpu0 = processCpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kFrames; ++i) world.step(kDt);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = processCpuMs() - cpu0;
            (lit ? on : off) += ms;
            (lit ? cpuOn : cpuOff) += cpu;
            (lit ? onFrames : offFrames) += kFrames;
            if (lit) lastOn = cpu / kFrames;
            else pairCost.push_back(lastOn - cpu / kFrames);
        }
    }
    set(true);
    support::command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
    support::command(runner, "release", {"Canvas/Drive/Throttle"});
    on /= std::max(onFrames, 1);
    off /= std::max(offFrames, 1);
    cpuOn /= std::max(onFrames, 1);
    cpuOff /= std::max(offFrames, 1);
    state.SetLabel(kAidNames[aid]);
    state.counters["on_ms"] = on;
    state.counters["off_ms"] = off;
    state.counters["cost_ms"] = on - off;
    state.counters["cost"] = off > 0 ? (on - off) / off : 0;
    state.counters["cpu_on_ms"] = cpuOn;
    state.counters["cpu_off_ms"] = cpuOff;
    // The median pair: a burst of another user's load in one block moves it little.
    std::sort(pairCost.begin(), pairCost.end());
    const double cost = pairCost.empty() ? 0 : pairCost[pairCost.size() / 2];
    state.counters["cpu_cost_ms"] = cost;
    state.counters["budget_pct"] = cost / kBudgetMs * 100.0;
    state.counters["inset_px"] = aid == Ghost ? 0 : double(viewport.z * 1280) * double(viewport.w * 720);
    state.counters["quality"] = world.service<eng::Platform>()->qualityLevel();
}

void Args(benchmark::internal::Benchmark* b) {
    for (int q : {-1, 0, 3})
        for (int a = Inset; a <= Both; ++a) b->Args({q, a});
}

BENCHMARK_CAPTURE(BM_AidDrawing, MainLevel, "MainLevel")
    ->ArgNames({"q", "aid"})->Apply(Args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AidDrawing, TruckLevel, "TruckLevel")
    ->ArgNames({"q", "aid"})->Apply(Args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
