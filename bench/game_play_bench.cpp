// The game as a player meets it, headless, on the real scenes and the real store (in memory):
//  - a car level driven with the on-screen throttle and a steering arrow held: simulated seconds
//    per wall-clock second (the game keeps up with real time above 1; we aim for 1000 on one core);
//  - a car, a bus and a truck level from its load (the reload on entry included) to its finish
//    panel, the vehicle set down in its place as the level tests do: the same ratio, same aim;
//  - start-up to the first main-menu frame: a fresh world, every module installed, the splash
//    scene and its 3 s of game time, then the menu's first frame ("of_budget" against 0.3 s);
//  - entering each gameplay scene from the main menu until the level plays, its one reload on
//    entry included ("of_budget" against 100 ms; "frames" counts the frames it took).
// The controls are pressed through the scenario commands, the same path as the end-to-end tests.
//
// Counting instructions instead (the same count run after run, whatever the machine's load):
//   BENCH_RUNS=6 ALSOFT_DRIVERS=none valgrind --tool=callgrind --instr-atstart=no
//     bench/game_play_bench --benchmark_filter=LevelToFinish/Car
// counts every level run but the first (which reads and checks the files): five here.
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "tests/support/full_game.h"

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.f / 60.f;

eng::AppOptions headlessOptions() { return support::gameOptions(); }

std::unique_ptr<eng::World> makeWorld(const eng::AppOptions& options) {
    eng::Log::get().setEcho(false);
    auto world = std::make_unique<eng::World>();
    support::installGame(*world, options);
    return world;
}

/// Runs one scenario line; returns "" or the reason it failed.
std::string command(eng::automation::Runner& runner, const std::string& name, std::vector<std::string> args) {
    const eng::automation::Command* c = eng::automation::findCommand(name);
    if (!c) return "no scenario command \"" + name + "\" in this build";
    return c->run(runner, args);
}

void runFrames(eng::World& world, float seconds) {
    for (float t = 0; t < seconds; t += kDt) world.step(kDt);
}

void BM_CarLevelDriving(benchmark::State& state) {
    eng::AppOptions options = headlessOptions();
    auto world = makeWorld(options);
    eng::automation::Runner runner(*world, options);
    auto* prefs = world->service<eng::Prefs>();
    if (!prefs) {
        state.SkipWithError("no progress store");
        return;
    }
    // The third car level: parked cars, cones and pillars round the open lane it circles in.
    // Its countdown (1:20) would end the drive, so every minute of driving starts the level over,
    // off the clock.
    auto begin = [&]() -> std::string {
        prefs->setInt("CarLevelID", 2);
        if (!world->loadSceneNow("MainLevel")) return "MainLevel did not load";
        runFrames(*world, 1);
        std::string error = command(runner, "click", {"Canvas/Drive/StartEngine"});
        runFrames(*world, 1);
        if (error.empty()) error = command(runner, "click", {"Canvas/Drive/SeatBelt"});
        runFrames(*world, 0.5f);
        if (error.empty()) error = command(runner, "press", {"Canvas/Drive/Throttle"});
        if (error.empty()) error = command(runner, "press", {"Canvas/Drive/Controls/Arrows/Right"});
        return error;
    };
    // Pressed controls outlive the scene in the command layer; let go before starting over.
    auto end = [&] {
        command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
        command(runner, "release", {"Canvas/Drive/Throttle"});
    };
    constexpr long kFramesPerDrive = 60 * 60;
    std::string error = begin();
    long frames = 0, sinceStart = 0;
    for (auto _ : state) {
        if (!error.empty()) break;
        if (sinceStart == kFramesPerDrive) {
            state.PauseTiming();
            end();
            error = begin();
            sinceStart = 0;
            state.ResumeTiming();
        }
        world->step(kDt);
        ++frames;
        ++sinceStart;
    }
    end();
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.counters["x_real_time"] = benchmark::Counter(frames * kDt, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CarLevelDriving)->Unit(benchmark::kMicrosecond)->MinTime(3);

bool active(eng::World& world, const char* path) {
    eng::GameObject* go = world.findAny(path);
    return go && go->activeInHierarchy();
}

// One level played from its load to the finish panel; `kind` names its store keys ("Car" reads
// CarLevelID). Counts game seconds against wall seconds, load and reload included.
void BM_LevelToFinish(benchmark::State& state, const char* scene, const char* kind) {
    eng::AppOptions options = headlessOptions();
    auto world = makeWorld(options);
    eng::automation::Runner runner(*world, options);
    auto* prefs = world->service<eng::Prefs>();
    if (!prefs) {
        state.SkipWithError("no progress store");
        return;
    }
    long frames = 0, runs = 0;
    double wall = 0;
    for (auto _ : state) {
        if (runs++ == 1) CALLGRIND_START_INSTRUMENTATION;
        prefs->setInt(std::string(kind) + "LevelID", 2);
        prefs->setInt(std::string(kind) + "LevelNum", 3);
        prefs->setInt("Loaded", 0);
        auto began = std::chrono::steady_clock::now();
        if (!world->loadSceneNow(scene)) {
            state.SkipWithError("the level did not load");
            return;
        }
        long before = frames;
        for (; frames - before < 60; ++frames) world->step(kDt);
        std::string error = command(runner, "place", {"Player", "Stand"});
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        long placed = frames;
        while (!active(*world, "Canvas/Finish") && frames - placed < 600) {
            world->step(kDt);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!active(*world, "Canvas/Finish")) {
            state.SkipWithError("the level never finished");
            return;
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.counters["x_real_time"] = wall > 0 ? double(frames) * kDt / wall : 0;
}
// BENCH_RUNS fixes the number of level runs (for counting instructions); 0 or unset lets the
// library choose.
void levelRuns(benchmark::internal::Benchmark* b) {
    const char* runs = std::getenv("BENCH_RUNS");
    if (int n = runs ? std::atoi(runs) : 0; n > 0) b->Iterations(n);
}
BENCHMARK_CAPTURE(BM_LevelToFinish, Car, "MainLevel", "Car")->Unit(benchmark::kMillisecond)->Apply(levelRuns);
BENCHMARK_CAPTURE(BM_LevelToFinish, Bus, "BusLevel", "Bus")->Unit(benchmark::kMillisecond)->Apply(levelRuns);
BENCHMARK_CAPTURE(BM_LevelToFinish, Truck, "TruckLevel", "Truck")->Unit(benchmark::kMillisecond)->Apply(levelRuns);

void BM_StartToMainMenu(benchmark::State& state) {
    eng::AppOptions options = headlessOptions();
    eng::Log::get().setEcho(false);
    eng::registerAllTypes();
    int frames = 0;
    double total = 0;
    for (auto _ : state) {
        auto began = std::chrono::steady_clock::now();
        eng::World world;
        eng::installAllModules(world, options);
        if (world.scenes().empty() || !world.loadSceneNow(world.scenes().front().name)) {
            state.SkipWithError("the first scene did not load");
            return;
        }
        frames = 0;
        while (world.activeSceneName() != "MainMenu" && frames < 600) {
            world.step(kDt);
            ++frames;
        }
        world.step(kDt);  // the menu's first frame
        ++frames;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (world.activeSceneName() != "MainMenu") {
            state.SkipWithError("the splash never reached the main menu");
            return;
        }
    }
    state.counters["frames"] = frames;
    state.counters["of_budget"] = total / double(state.iterations()) / 0.3;
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond);

// From the menu into a gameplay scene, until the scene has reloaded itself once ("Loaded" reads
// 7) and the level has played one frame.
void BM_EnterGameplayScene(benchmark::State& state, const char* scene) {
    eng::AppOptions options = headlessOptions();
    auto world = makeWorld(options);
    auto* prefs = world->service<eng::Prefs>();
    if (!prefs || !world->loadSceneNow("MainMenu")) {
        state.SkipWithError("the main menu did not load");
        return;
    }
    runFrames(*world, 0.5f);
    int frames = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!world->loadSceneNow("MainMenu")) {
            state.SkipWithError("the main menu did not load");
            return;
        }
        world->step(kDt);
        prefs->setInt("Loaded", 0);
        state.ResumeTiming();
        auto began = std::chrono::steady_clock::now();
        world->loadScene(scene);
        frames = 0;
        do {
            world->step(kDt);
            ++frames;
        } while ((prefs->getInt("Loaded") != 7 || world->sceneLoadPending()) && frames < 30);
        world->step(kDt);
        ++frames;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (world->activeSceneName() != scene || prefs->getInt("Loaded") != 7) {
            state.SkipWithError("the scene did not settle into play");
            return;
        }
    }
    state.counters["frames"] = frames;
    state.counters["of_budget"] = total / double(state.iterations()) / 0.1;
}
BENCHMARK_CAPTURE(BM_EnterGameplayScene, MainLevel, "MainLevel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnterGameplayScene, MainLevelNight, "MainLevelNight")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnterGameplayScene, BusLevel, "BusLevel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnterGameplayScene, TruckLevelNight, "TruckLevelNight")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
