// Eight vehicles (every shipped car, bus and truck with its trailer) driving in circles on the
// real physics, headless. Reports simulated seconds per wall-clock second: above 1 keeps up with
// real time, and the 60 fps frame budget is met at that ratio.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/physics/physics.h"
#include "game/vehicle/car_controller.h"
#include "tests/support/full_game.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_EightVehiclesDriving(benchmark::State& state) {
    eng::Log::get().setEcho(false);
    eng::World world;
    support::installGame(world);
    std::vector<game::CarController*> cars;
    world.addScene({"VehicleBench", [&](eng::World& w) {
                        auto* g = w.createObject("Ground");
                        g->transform().setPosition({0, -0.5f, 0});
                        g->addComponent<eng::BoxCollider>()->size = {600, 1, 600};
                        auto* lib = w.service<eng::SceneLibrary>();
                        if (!lib) return false;
                        int i = 0;
                        for (const char* name : {"Car0", "Car1", "Car2", "Car3", "Bus0", "Bus1", "Truck0", "Truck1"}) {
                            auto* t = lib->findTemplate(name);
                            auto* go = t ? t->instantiate(w, {-140.f + 40.f * i++, 0.05f, 0}, eng::quat(1, 0, 0, 0)) : nullptr;
                            if (!go) return false;
                            cars.push_back(go->getComponent<game::CarController>());
                        }
                        return true;
                    }});
    if (!world.loadSceneNow("VehicleBench")) {
        state.SkipWithError("the vehicle templates did not load");
        return;
    }
    const float dt = 1 / 60.f;
    long frames = 0;
    for (auto _ : state) {
        for (auto* cc : cars)
            if (cc) cc->Move(0.6f, 0.5f, 0, 0, false);
        world.step(dt);
        ++frames;
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(frames * dt, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EightVehiclesDriving)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
