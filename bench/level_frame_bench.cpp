// A gameplay frame: 2,000 plain objects plus a level (manager, panels, texts, marking, result
// component) with the countdown running, against a 16.7 ms frame. Also reports what the level
// manager's own per-frame step costs in heap allocations and store writes (both should be 0).
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/level/parking_manager.h"
#include "tests/support/alloc_count.h"

#include <benchmark/benchmark.h>

#include <chrono>


namespace {

struct Spinner : eng::Component {
    float angle = 0;
    void update() override { angle += time().deltaTime * 90; }
};

void BM_LevelFrame(benchmark::State& state) {
    eng::World world;
    auto* prefs = world.addService(std::make_unique<eng::Prefs>(":memory:"));
    for (int i = 0; i < 2000; ++i) world.createObject("o" + std::to_string(i))->addComponent<Spinner>();

    auto text = [&](const char* name) { return world.createObject(name)->addComponent<eng::ui::Text>(); };
    eng::Material mark;
    auto* renderer = world.createObject("Mark")->addComponent<eng::MeshRenderer>();
    renderer->setMaterial(&mark);
    auto* managerObject = world.createObject("Manager");
    managerObject->setTag("Manager");
    auto* m = managerObject->addComponent<game::ParkingManager>();
    m->FinishMenu = world.createObject("Finish");
    m->TimerCountMen = world.createObject("Confirm");
    m->Controller = world.createObject("Drive");
    m->FailedMenu = world.createObject("Failed");
    m->TimeDownMenu = world.createObject("Clock");
    m->CountDownText = text("Count");
    m->_text = text("ClockText");
    m->ParkRenderer = renderer;
    m->minutes = 500;  // never runs out during the benchmark
    world.createObject("Systems")->addComponent<game::Success>();
    world.step(1 / 60.f);
    m->Ontimer();

    long writes = 0;
    prefs->setWriteHook([&](const std::string&) { ++writes; });
    long steps = 0, allocations = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Driving and parked frames alternate in runs shorter than the 4 s confirmation.
        bool parked = (steps / 90) % 2 == 1;
        m->t0 = m->t1 = m->t2 = m->t3 = m->tFront = m->tBack = parked;
        world.step(1 / 60.f);
        support::allocations = 0;
        support::counting = true;
        m->update();
        support::counting = false;
        allocations += support::allocations;
        ++steps;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    prefs->setWriteHook(nullptr);
    state.counters["frame_share_pct"] = seconds / double(state.iterations()) / (1 / 60.0) * 100.0;
    state.counters["manager_allocs_per_step"] = steps ? double(allocations) / double(steps) : 0;
    state.counters["store_writes"] = double(writes);
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
