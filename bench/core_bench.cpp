// One frame of the core loop with 2,000 objects of 3 components each, against a 16.7 ms frame.
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Spinner : eng::Component {
    float angle = 0;
    void update() override { angle += time().deltaTime * 90; }
};
struct Follower : eng::Component {
    // Reads and writes the position on each call, so all 2,000 transforms change in every frame.
    void lateUpdate() override { transform().setLocalPosition(transform().localPosition() + eng::vec3(0, 0, 0.001f)); }
};
struct Waiter : eng::Component {
    int ticks = 0;
    void start() override {
        // At 1/60 s a step, the routine's wait comes due about every 15 steps and the repeat about
        // every 6, so many frames find neither due.
        startRoutine(loop());
        invokeRepeating("tick", 0.1f, 0.1f);
    }
    eng::Routine loop() {
        for (;;) co_await eng::waitSeconds(0.25f);
    }
    void tick() { ++ticks; }
};

void BM_CoreFrame2000Objects(benchmark::State& state) {
    // Binds the string "tick" that start() passes to invokeRepeating to the method itself; the two
    // spellings must match.
    eng::TypeRegistry::global().add<Waiter>("BenchWaiter", [](auto& t) { t.op("tick", &Waiter::tick); });
    eng::World world;
    for (int i = 0; i < 2000; ++i) {
        auto* go = world.createObject("o" + std::to_string(i));
        go->addComponent<Spinner>();
        go->addComponent<Follower>();
        go->addComponent<Waiter>();
    }
    // One step outside the timing keeps first-frame work out of the average.
    world.step(1 / 60.f);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) world.step(1 / 60.f);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Mean step time as a percentage of a 1/60 s frame: 1,000 steps in 1 s is 1 ms each, which
    // gives 6.
    state.counters["frame_share_pct"] = seconds / double(state.iterations()) / (1 / 60.0) * 100.0;
}
BENCHMARK(BM_CoreFrame2000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
