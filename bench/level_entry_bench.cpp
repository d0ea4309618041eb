// Entering the gameplay scene: once as a player meets it (a fresh store, so the scene reloads
// itself once before play) and once with the reload already done. The ratio of the two is what
// the reload adds to the wait; "frames" counts the frames until the level plays.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/prefs/prefs.h"
#include "tests/support/full_game.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr const char* kLevel = "MainLevel";

std::unique_ptr<eng::World> makeWorld() {
    eng::Log::get().setEcho(false);
    auto world = std::make_unique<eng::World>();
    support::installGame(*world);
    auto* library = world->service<eng::SceneLibrary>();
    bool known = false;
    for (auto& s : world->scenes()) known |= s.name == kLevel;
    if (library && !known) library->addSceneEntry(*world, kLevel);
    return world;
}

// Enters the level with "Loaded" at `loaded` and runs frames until the level has settled into
// its playing copy (the store reads 7). Returns the frames it took, or -1 on failure.
int enter(eng::World& world, int loaded) {
    auto* prefs = world.service<eng::Prefs>();
    if (!prefs) return -1;
    prefs->setInt("Loaded", loaded);
    if (!world.loadSceneNow(kLevel)) return -1;
    int frames = 0;
    while (prefs->getInt("Loaded") != 7 || world.sceneLoadPending()) {
        world.step(1.f / 60.f);
        if (++frames > 10) return -1;
    }
    world.step(1.f / 60.f);  // the first frame of play
    return frames + 1;
}

void run(benchmark::State& state, int loaded) {
    auto world = makeWorld();
    int frames = 0;
    for (auto _ : state) {
        frames = enter(*world, loaded);
        if (frames < 0) {
            state.SkipWithError("the level did not load");
            break;
        }
    }
    state.counters["frames"] = frames;
}

void BM_EnterLevelAsAPlayerDoes(benchmark::State& state) { run(state, 0); }
void BM_EnterLevelAlreadyReloaded(benchmark::State& state) { run(state, 3); }

BENCHMARK(BM_EnterLevelAsAPlayerDoes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterLevelAlreadyReloaded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
