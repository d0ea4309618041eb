// The shipped scenes drawn at 1280 x 720 through SDL's offscreen driver (llvmpipe on a machine
// with no GPU), every module installed as the game runs them: the main menu, and each level by
// day and night with its vehicle driving (engine started, throttle and a steering arrow held).
// A weak machine is imitated with LP_NUM_THREADS=2 (llvmpipe's rasteriser threads).
//
// Counters: fps, the median of 60-frame intervals; worst_ms, the longest single frame once the
// scene has played 30 frames; entry_ms, the scene's build and its first frame (each case opens a
// new window and draws one empty frame first, as the splash does), split into build_ms and
// first_ms; splash_ms, the splash's first two frames (the second warms programs up); settle_ms,
// the longest of the 30 frames after the first (work a first frame puts off lands there); cpu_ms, the
// process's processor time per measured frame, every rasteriser thread included: on a shared
// machine the frame rate follows the other users' load, this figure much less.
// The argument is the quality level, -1 for the one the game picks for this machine.
//
// BM_Run plays the game as a player's first session does, in one window: the splash, the menu,
// then each level by day and night entered from the menu (its reload included), driven for three
// seconds, and back to the menu. Every frame is timed from one frame's end to the next, the
// frames the player's clicks take included. A hitch is a frame far over the frames around it:
// hitch_ms is the most any frame after the first menu frame took over the median frame of its
// visit to a scene, and hitch_cpu_ms the same of the game thread's own processor time (the
// compiling, baking and building a hitch is made of; the machine's other users hardly move it);
// worst_ms the longest frame outright, label where the hitch was; peak_mb the process's
// resident peak over the whole run (the game's own memory, one window).
//
// Counting instructions instead (the same count run after run, whatever the machine's load):
//   BENCH_WARM_FRAMES=20 BENCH_FRAMES=6 ALSOFT_DRIVERS=none valgrind --tool=callgrind
//     --instr-atstart=no --smc-check=all-non-file bench/scene_render_bench --benchmark_filter=...
// counts only the measured frames (llvmpipe's generated code included). No sound device: the
// mixer runs by the clock and would add a varying share.
#include "engine/automation/scenario.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "tests/support/full_game.h"
#include "tests/support/player_controls.h"

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.f / 60.f;
constexpr int kWarmFrames = 30;
constexpr int kInterval = 60;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

int framesFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double stepTimed(eng::World& world) {
    auto t0 = std::chrono::steady_clock::now();
    world.step(kDt);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Scene(benchmark::State& state, const char* scene) {
    eng::Log::get().setEcho(false);
    eng::registerAllTypes();
    const eng::AppOptions options = support::windowedOptions(int(state.range(0)));
    eng::World world;
    eng::installAllModules(world, options);
    auto* prefs = world.service<eng::Prefs>();
    auto* platform = world.service<eng::Platform>();
    if (world.quitRequested() || !prefs || !platform) {
        state.SkipWithError("no GL window (SDL offscreen driver unavailable)");
        return;
    }
    eng::automation::Runner runner(world, options);
    prefs->setInt("Loaded", 7);  // the reload on entry is the headless benchmarks' business
    // The splash's first two frames: the first is shown as it is, the second prepares programs.
    double splash = stepTimed(world);
    splash += stepTimed(world);
    auto* renderer = world.service<eng::Renderer>();
    int programs = renderer ? renderer->programsBuilt : 0;
    auto began = std::chrono::steady_clock::now();
    if (!world.loadSceneNow(scene)) {
        state.SkipWithError("the scene did not load");
        return;
    }
    double build = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    int beforeFirst = renderer ? renderer->programsBuilt : 0;
    double first = stepTimed(world);
    int firstPrograms = renderer ? renderer->programsBuilt - beforeFirst : 0;
    double entry = build + first;
    bool level = std::string(scene) != "MainMenu";
    std::string error = level ? support::driveInCircles(runner) : "";
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    double settling = 0;  // the frames after the first, where work put off by the first lands
    const int warm = framesFromEnv("BENCH_WARM_FRAMES", kWarmFrames);
    for (int i = 0; i < warm; ++i) settling = std::max(settling, stepTimed(world));
    const size_t measured = size_t(framesFromEnv("BENCH_FRAMES", 1 << 30));
    // A frame's rasterising may still run when the next frame begins: a count of a few frames
    // waits for it at both ends, or it holds one frame more or less from run to run.
    const bool counting = std::getenv("BENCH_FRAMES") != nullptr;
    std::vector<double> ms;
    if (counting) glFinish();
    double cpu0 = processCpuMs();
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state)
        if (ms.size() < measured) {
            ms.push_back(stepTimed(world));
            if (counting && ms.size() == measured) glFinish();
        }
    CALLGRIND_STOP_INSTRUMENTATION;
    double cpu = ms.empty() ? 0 : (processCpuMs() - cpu0) / double(ms.size());
    if (level) {
        support::command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
        support::command(runner, "release", {"Canvas/Drive/Throttle"});
    }
    std::vector<double> fps;
    for (size_t i = 0; i + kInterval <= ms.size(); i += kInterval) {
        double sum = 0;
        for (size_t k = i; k < i + kInterval; ++k) sum += ms[k];
        fps.push_back(kInterval * 1000.0 / sum);
    }
    std::sort(fps.begin(), fps.end());
    state.counters["fps"] = fps.empty() ? 0 : fps[fps.size() / 2];
    state.counters["worst_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["entry_ms"] = entry;
    state.counters["build_ms"] = build;
    state.counters["first_ms"] = first;
    state.counters["splash_ms"] = splash;
    state.counters["settle_ms"] = settling;
    // Shader programs a frame of the scene still had to build after the splash (0 is the goal).
    state.counters["late_programs"] = renderer ? renderer->programsBuilt - programs : 0;
    state.counters["first_programs"] = firstPrograms;  // of them, on the scene's first frame
    state.counters["cpu_ms"] = cpu;
    state.counters["quality"] = platform->qualityLevel();
}

#define SCENE(name)                                                                          \
    BENCHMARK_CAPTURE(BM_Scene, name, #name)                                                 \
        ->ArgName("q")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)             \
        ->Iterations(3 * kInterval)->Unit(benchmark::kMillisecond)->UseRealTime()

SCENE(MainMenu);
SCENE(MainLevel);
SCENE(MainLevelNight);
SCENE(BusLevel);
SCENE(BusLevelNight);
SCENE(TruckLevel);
SCENE(TruckLevelNight);

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Times every frame, whoever steps it: the last hook of each frame's end.
struct FrameClock : eng::System {
    struct Frame {
        double ms, cpuMs;
        std::string scene;
        int visit;
    };
    std::vector<Frame> frames;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    double lastCpu = threadCpuMs();
    int visit = 0;
    std::string scene;
    FrameClock() { order = INT_MAX; }
    void frameEnd(eng::World& w) override {
        auto now = std::chrono::steady_clock::now();
        double cpu = threadCpuMs();
        if (w.activeSceneName() != scene) scene = w.activeSceneName(), ++visit;
        frames.push_back({std::chrono::duration<double, std::milli>(now - last).count(), cpu - lastCpu, scene, visit});
        last = now;
        lastCpu = cpu;
    }
};

double residentPeakMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_Run(benchmark::State& state) {
    eng::Log::get().setEcho(false);
    eng::registerAllTypes();
    const eng::AppOptions options = support::windowedOptions(int(state.range(0)));
    eng::World world;
    eng::installAllModules(world, options);
    auto* platform = world.service<eng::Platform>();
    if (world.quitRequested() || !platform || world.scenes().empty()) {
        state.SkipWithError("no GL window (SDL offscreen driver unavailable)");
        return;
    }
    eng::automation::Runner runner(world, options);
    auto* clock = new FrameClock;
    world.addService(std::unique_ptr<FrameClock>(clock));
    std::string error;
    for (auto _ : state) {
        world.loadSceneNow(world.scenes().front().name);
        for (int i = 0; i < 600 && world.activeSceneName() != "MainMenu"; ++i) world.step(kDt);
        const size_t firstMenuFrame = clock->frames.size();
        runner.frames(60);
        for (const char* level : {"MainLevel", "MainLevelNight", "BusLevel", "BusLevelNight", "TruckLevel",
                                  "TruckLevelNight"}) {
            world.loadScene(level);
            runner.frames(5);  // in, the reload, the level's first frames
            error = support::driveInCircles(runner);
            if (!error.empty()) break;
            runner.frames(180);
            support::command(runner, "release", {"Canvas/Drive/Controls/Arrows/Right"});
            support::command(runner, "release", {"Canvas/Drive/Throttle"});
            world.loadScene("MainMenu");
            runner.frames(60);
        }
        // The splash, and the menu's first frame (fonts baked, pictures uploaded), stay out.
        std::vector<FrameClock::Frame> run(clock->frames.begin() + long(firstMenuFrame) + 1, clock->frames.end());
        double hitch = 0, hitchCpu = 0, worst = 0;
        std::string where;
        for (size_t i = 0; i < run.size();) {
            size_t j = i;
            std::vector<double> ms, cpu;
            for (; j < run.size() && run[j].visit == run[i].visit; ++j) ms.push_back(run[j].ms), cpu.push_back(run[j].cpuMs);
            double m = median(ms), mc = median(cpu);
            for (size_t k = i; k < j; ++k) {
                worst = std::max(worst, run[k].ms);
                hitchCpu = std::max(hitchCpu, run[k].cpuMs - mc);
                if (run[k].ms - m > hitch) {
                    hitch = run[k].ms - m;
                    where = run[k].scene + " frame " + std::to_string(k - i + 1);
                }
            }
            i = j;
        }
        state.counters["hitch_ms"] = hitch;
        state.counters["hitch_cpu_ms"] = hitchCpu;
        state.counters["worst_ms"] = worst;
        state.counters["frames"] = double(run.size());
        state.SetLabel("hitch: " + where);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["peak_mb"] = residentPeakMb();
    state.counters["quality"] = platform->qualityLevel();
    if (auto* renderer = world.service<eng::Renderer>()) {
        state.counters["programs_built"] = renderer->programsBuilt;
        state.counters["programs_held"] = renderer->programsHeld;
    }
}
BENCHMARK(BM_Run)->ArgName("q")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
