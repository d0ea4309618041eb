// What the driver aids cost the CPU each frame, all of them on and busy: the speedometer, the rear
// sensors' casts with a wall in range and the beep timing, the hit check and the rear-view camera's
// placing, in a yard of 80 static boxes. Reported against the 0.2 ms the aids may take together
// and the 16.7 ms frame (the inset's drawing is the renderer's cost, in scene_render_bench).
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/aids/driver_aids.h"
#include "game/cameras/follow_cameras.h"
#include "game/level/parking_manager.h"
#include "game/vehicle/car_controller.h"
#include "game/vehicle/car_input.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

void BM_DriverAids(benchmark::State& state) {
    eng::World world;
    world.addService(std::make_unique<eng::Prefs>(":memory:"));
    world.addService(std::make_unique<eng::PhysicsWorld>());
    auto box = [&](const std::string& name, eng::vec3 at, eng::vec3 size) {
        auto* g = world.createObject(name);
        g->transform().setPosition(at);
        g->addComponent<eng::BoxCollider>()->size = size;
        return g;
    };
    box("Floor", {0, -0.5f, 0}, {200, 1, 200});
    for (int i = 0; i < 80; ++i) box("Post" + std::to_string(i), {float(i % 10) * 6 - 30, 1, float(i / 10) * 6 + 8}, {0.4f, 2, 0.4f});
    box("Wall", {0, 1, -3}, {6, 2, 0.2f});  // 0.9 m behind the back bumper

    auto* car = box("Car", {0, 0.3f, 0}, {1.8f, 1, 4});
    car->setTag("Player");
    car->getComponent<eng::BoxCollider>()->center = {0, 0.5f, 0};
    auto* body = car->addComponent<eng::Rigidbody>();
    body->useGravity = false;
    car->addComponent<game::CarController>()->setEnabled(false);
    world.createObject("Manager")->setTag("Manager");
    world.findWithTag("Manager")->addComponent<game::ParkingManager>()->setEnabled(false);

    auto* chase = world.createObject("MainCamera");
    chase->addComponent<eng::Camera>();
    auto* follow = chase->addComponent<game::SmoothFollow>();
    follow->setEnabled(false);
    game::SmoothFollow::instance = follow;
    auto* input = world.createObject("Input")->addComponent<game::CarInput>();
    input->setEnabled(false);
    input->ReverseGear = true;
    game::CarInput::instance = input;

    auto* panel = world.createObject("Drive");
    auto* aids = panel->addComponent<game::DriverAids>();
    aids->speedText = world.createObject("Speed", panel)->addComponent<eng::ui::Text>();
    aids->gearText = world.createObject("Gear", panel)->addComponent<eng::ui::Text>();
    aids->throttle = world.createObject("Throttle", panel);
    aids->sensorBar = world.createObject("Sensors", panel);
    for (int i = 0; i < 8; ++i)
        aids->sensorSegments.push_back(world.createObject("S" + std::to_string(i), aids->sensorBar.get())
                                           ->addComponent<eng::ui::Image>());
    aids->rearView = world.createObject("RearView", panel);
    world.step(1 / 60.f);
    world.step(1 / 60.f);

    double inAids = 0;
    long steps = 0;
    for (auto _ : state) {
        // Back and forth at 1 m/s: the speedometer's text changes and the car stays put.
        body->setVelocity({0, 0, (steps++ / 6) % 2 ? 1.f : -1.f});
        world.step(1 / 60.f);
        auto t0 = std::chrono::steady_clock::now();
        aids->update();
        aids->lateUpdate();
        inAids += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    game::SmoothFollow::instance = nullptr;
    game::CarInput::instance = nullptr;
    const double perFrame = inAids / double(state.iterations());
    state.counters["aids_share_of_0.2ms_pct"] = perFrame / 0.0002 * 100.0;
    state.counters["aids_frame_share_pct"] = perFrame / (1 / 60.0) * 100.0;
    state.counters["rear_distance_m"] = aids->rearDistance;
}
BENCHMARK(BM_DriverAids)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
