// What each decoration costs a frame: a level drawn at 1280 x 720 through SDL's offscreen driver
// (llvmpipe with no GPU) with its vehicle driving, at each quality level, switching one effect
// off and on in alternating blocks of frames in the same world, so a shared machine's load falls
// on both sides alike. Run with LP_NUM_THREADS=2 to imitate a weak machine.
//
// Counters: on_ms and off_ms, the mean frame with the effect and without; cost_ms their
// difference and cost, the share of the frame it adds (read these, not the absolute times).
// Effects: flares (LensFlare), shafts (LightShaft), mirrors (PlanarMirror), probes
// (ReflectionProbe), textures (the sea's ripples and the sprite-sheet sign's picture), all of
// them together, with the wheels' ground samplers and tyre sounds. An effect below its own
// quality costs next to nothing either way.
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/vehicle/wheel_extras.h"
#include "tests/support/full_game.h"
#include "tests/support/player_controls.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.f / 60.f;
enum Effect { Flares, Shafts, Mirrors, Probes, Textures, All };
const char* kEffectNames[] = {"flares", "shafts", "mirrors", "probes", "textures", "all"};

double stepTimed(eng::World& world) {
    auto t0 = std::chrono::steady_clock::now();
    world.step(kDt);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/// Switches one effect (or all) on or off, as a quality level below its own would. Made once the
/// scene has started, so it keeps each component's own threshold to switch it back on with.
class Switch {
public:
    explicit Switch(eng::World& w) : world_(w) {
        keep<eng::LensFlare>();
        keep<eng::LightShaft>();
        keep<eng::PlanarMirror>();
        keep<eng::ReflectionProbe>();
        for (auto* r : world_.findAll<eng::MeshRenderer>())
            if (r->material() && (r->gameObject().getComponent<eng::TextureScroll>() ||
                                  r->gameObject().getComponent<eng::SpriteSheet>()))
                textures_[r->material()] = r->material()->mainTexture;
    }
    void set(Effect e, bool on) {
        if (e == Flares || e == All) apply<eng::LensFlare>(on);
        if (e == Shafts || e == All) apply<eng::LightShaft>(on);
        if (e == Mirrors || e == All) apply<eng::PlanarMirror>(on);
        if (e == Probes || e == All) apply<eng::ReflectionProbe>(on);
        if (e == Textures || e == All)
            for (auto& [m, t] : textures_) m->mainTexture = on ? t : nullptr;
        if (e == All) {
            // The ground under the wheels and the tyre sound it picks: work on every frame at any quality.
            for (auto* c : world_.findAll<game::GroundSampler>()) c->setEnabled(on);
            for (auto* c : world_.findAll<game::TyreAudio>()) c->setEnabled(on);
        }
    }

private:
    template <class T> void keep() {
        for (T* c : world_.findAll<T>()) quality_[c] = c->minQuality;
    }
    template <class T> void apply(bool on) {
        for (T* c : world_.findAll<T>())
            if (auto it = quality_.find(c); it != quality_.end()) c->minQuality = on ? it->second : 99;
    }
    eng::World& world_;
    std::map<const void*, int> quality_;
    std::map<eng::Material*, eng::Texture*> textures_;
};

void BM_Effect(benchmark::State& state, const char* scene) {
    eng::Log::get().setEcho(false);
    eng::registerAllTypes();
    const eng::AppOptions options = support::windowedOptions(int(state.range(0)));
    const Effect effect = Effect(state.range(1));
    eng::World world;
    eng::installAllModules(world, options);
    auto* prefs = world.service<eng::Prefs>();
    if (world.quitRequested() || !prefs || !world.service<eng::Platform>()) {
        state.SkipWithError("no GL window (SDL offscreen driver unavailable)");
        return;
    }
    eng::automation::Runner runner(world, options);
    prefs->setInt("Loaded", 7);
    if (!world.loadSceneNow(scene)) {
        state.SkipWithError("the scene did not load");
        return;
    }
    world.step(kDt);
    std::string error = support::driveInCircles(runner);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 20; ++i) world.step(kDt);
    Switch fx(world);
    // More blocks where the effect is cheap and the frame short: the difference is small there.
    const int blocks = state.range(0) <= 1 ? 40 : 10;
    double on = 0, off = 0;
    int onFrames = 0, offFrames = 0;
    for (auto _ : state) {
        for (int block = 0; block < blocks; ++block) {
            bool lit = block % 2 == 0;
            fx.set(effect, lit);
            for (int i = 0; i < 12; ++i) world.step(kDt);  // flares fade in; nothing is timed yet
            for (int i = 0; i < 30; ++i) {
                double ms = stepTimed(world);
                (lit ? on : off) += ms;
                ++(lit ? onFrames : offFrames);
            }
        }
    }
    support::command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
    support::command(runner, "release", {"Canvas/Drive/Throttle"});
    on /= std::max(onFrames, 1);
    off /= std::max(offFrames, 1);
    state.SetLabel(kEffectNames[effect]);
    state.counters["on_ms"] = on;
    state.counters["off_ms"] = off;
    state.counters["cost_ms"] = on - off;
    state.counters["cost"] = off > 0 ? (on - off) / off : 0;
}

void Args(benchmark::internal::Benchmark* b) {
    for (int q = 0; q <= 5; ++q)
        for (int e = Flares; e <= All; ++e) b->Args({q, e});
}

BENCHMARK_CAPTURE(BM_Effect, MainLevelNight, "MainLevelNight")
    ->ArgNames({"q", "effect"})->Apply(Args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Effect, MainLevel, "MainLevel")
    ->ArgNames({"q", "effect"})->Apply(Args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
