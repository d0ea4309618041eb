// What each decoration costs a frame: a level drawn at 1280 x 720 through SDL's offscreen driver
// (llvmpipe with no GPU) with its vehicle driving, at each quality level, switching one effect
// off and on in blocks of frames in the same world, so a shared machine's load falls on both
// sides alike. Run with LP_NUM_THREADS=2 to imitate a weak machine: the process is then pinned to
// two processors (BENCH_CORES=a,b picks them; default the last two it may use), so the game's
// thread competes with the rasteriser's as on a two-core machine. BENCH_VIEW=n shows another view
// than the chase one (the camera manager's slot n).
//
// The blocks go on, off, off, on, on, off, ... (each pair of neighbours one of each, so a drift
// in the machine's load cancels); each block is settled first (flares fade in), then timed.
// Counters (read the costs, not the absolute times):
//   on_ms, off_ms    the median over blocks of the mean frame, with the effect and without;
//   cost_ms, cost    the median of the pairs' differences, and that as a share of off_ms;
//   on_cpu_ms, off_cpu_ms, cpu_cost_ms  the same for the process's processor time per frame,
//                    every rasteriser thread included (much less swayed by other users);
//   on_cameras, off_cameras  cameras drawn in a frame (the view's and each effect's): exact.
// Effects: flares (LensFlare), shafts (LightShaft), mirrors (PlanarMirror), probes
// (ReflectionProbe), textures (the sea's ripples and the sprite-sheet sign's picture), all of
// them together, with the wheels' ground samplers and tyre sounds, and none: both halves alike,
// so its cost is the machine's noise on that run. An effect below its own quality costs next to
// nothing either way. cost_err_ms is the standard error of cost_ms (from the pairs' spread):
// a cost within about twice that of zero, or of the none row, is not measured.
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/fx/fx.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/cameras/camera_manager.h"
#include "game/vehicle/wheel_extras.h"
#include "tests/support/full_game.h"
#include "tests/support/player_controls.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.f / 60.f;
enum Effect { Flares, Shafts, Mirrors, Probes, Textures, All, None };
const char* kEffectNames[] = {"flares", "shafts", "mirrors", "probes", "textures", "all", "none"};

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/// The standard error of a median, from the median absolute deviation (1.4826 MAD estimates
/// the spread of normal noise; the median's error is about 1.25 of the mean's).
double medianError(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    const double m = median(v);
    std::vector<double> dev;
    for (double x : v) dev.push_back(std::fabs(x - m));
    return 1.25 * 1.4826 * median(dev) / std::sqrt(double(v.size()));
}

/// With two rasteriser threads, the process (and the threads it starts from now on) runs on two
/// processors only: BENCH_CORES, else the last two it may use.
void pinToTwoCores() {
    const char* threads = std::getenv("LP_NUM_THREADS");
    if (!threads || std::atoi(threads) > 2) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    std::vector<int> cores;
    if (const char* list = std::getenv("BENCH_CORES")) {
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) cores.push_back(std::atoi(item.c_str()));
    } else {
        for (int c = CPU_SETSIZE - 1; c >= 0 && cores.size() < 2; --c)
            if (CPU_ISSET(c, &allowed)) cores.push_back(c);
    }
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int c : cores) CPU_SET(c, &pinned);
    if (CPU_COUNT(&pinned) > 0) sched_setaffinity(0, sizeof pinned, &pinned);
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
    pinToTwoCores();  // before the window: the rasteriser's threads start with it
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
    // BENCH_VIEW=n shows the view of slot n (0 chase, 1 dashboard, 2 top, 3 front, 4 orbit); after
    // the drive, which starts in the chase view.
    if (const char* v = std::getenv("BENCH_VIEW"))
        if (auto* cams = game::CameraManager::instance.get())
            for (int i = 0; i < game::CameraManager::kSlots && cams->CameraID != std::atoi(v); ++i) cams->NextCam();
    for (int i = 0; i < 20; ++i) world.step(kDt);
    Switch fx(world);
    // More blocks where the effect is cheap and the frame short: the difference is small there.
    const int blocks = state.range(0) <= 1 ? 40 : 16;
    constexpr int kSettle = 12, kTimed = 20;
    std::vector<double> onMs, offMs, onCpu, offCpu, costMs, costCpu, onCams, offCams;
    auto* renderer = world.service<eng::Renderer>();
    for (auto _ : state) {
        for (int block = 0; block < blocks; ++block) {
            const bool lit = (block + 1) / 2 % 2 == 0;  // on, off, off, on, on, off, ...
            fx.set(effect, lit);
            for (int i = 0; i < kSettle; ++i) world.step(kDt);  // flares fade in; nothing is timed yet
            const double wall0 = wallMs(), cpu0 = processCpuMs();
            for (int i = 0; i < kTimed; ++i) world.step(kDt);
            const double ms = (wallMs() - wall0) / kTimed, cpu = (processCpuMs() - cpu0) / kTimed;
            (lit ? onMs : offMs).push_back(ms);
            (lit ? onCpu : offCpu).push_back(cpu);
            if (renderer) (lit ? onCams : offCams).push_back(renderer->stats.cameras);
            if (block % 2 == 1) {  // the pair's other half is the block before
                const double sign = lit ? 1 : -1;
                const size_t k = (lit ? offMs : onMs).size() - 1;
                costMs.push_back(sign * (ms - (lit ? offMs : onMs)[k]));
                costCpu.push_back(sign * (cpu - (lit ? offCpu : onCpu)[k]));
            }
        }
    }
    support::command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
    support::command(runner, "release", {"Canvas/Drive/Throttle"});
    const double off = median(offMs);
    state.SetLabel(kEffectNames[effect]);
    state.counters["on_ms"] = median(onMs);
    state.counters["off_ms"] = off;
    state.counters["cost_ms"] = median(costMs);
    state.counters["cost_err_ms"] = medianError(costMs);
    state.counters["cost"] = off > 0 ? median(costMs) / off : 0;
    state.counters["on_cpu_ms"] = median(onCpu);
    state.counters["off_cpu_ms"] = median(offCpu);
    state.counters["cpu_cost_ms"] = median(costCpu);
    state.counters["on_cameras"] = median(onCams);
    state.counters["off_cameras"] = median(offCams);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int q = 0; q <= 5; ++q)
        for (int e = Flares; e <= None; ++e) b->Args({q, e});
}

BENCHMARK_CAPTURE(BM_Effect, MainLevelNight, "MainLevelNight")
    ->ArgNames({"q", "effect"})->Apply(Args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Effect, MainLevel, "MainLevel")
    ->ArgNames({"q", "effect"})->Apply(Args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
