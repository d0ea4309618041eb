// What the driver aids cost the CPU each frame, all of them on and busy: the speedometer, the rear
// sensors' casts from a hitched trailer's tail (two rows) with a wall in range and the beep timing,
// the hit check, the rear-view camera's placing, and the best-run ghost recording this run while it
// replays a kept minute (trailer included), in a yard of 80 static boxes. Reported against the
// 0.2 ms the aids may take together and the 16.7 ms frame (the inset's and the ghost's drawing is
// the renderer's cost, in scene_render_bench).
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/aids/driver_aids.h"
#include "game/aids/ghost.h"
#include "game/state/keys.h"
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
    auto* prefs = world.addService(std::make_unique<eng::Prefs>(":memory:"));
    prefs->setInt(game::aids::kGhostOn, game::kYes);
    auto* ghosts = world.addService(std::make_unique<game::aids::GhostStore>());
    {
        game::aids::GhostRun kept;  // a minute of driving, kept from an earlier attempt
        for (int i = 0; i < 600; ++i) {
            kept.vehicle.push_back({{0, 0, float(i) * 0.05f}, eng::angleAxis(float(i) * 0.1f, {0, 1, 0})});
            kept.trailer.push_back({{0, 0, float(i) * 0.05f - 7}, eng::angleAxis(float(i) * 0.1f, {0, 1, 0})});
        }
        kept.seconds = 60;
        kept.stars = 1;
        ghosts->offer(kept);
    }
    world.addService(std::make_unique<eng::PhysicsWorld>());
    auto box = [&](const std::string& name, eng::vec3 at, eng::vec3 size) {
        auto* g = world.createObject(name);
        g->transform().setPosition(at);
        g->addComponent<eng::BoxCollider>()->size = size;
        return g;
    };
    box("Floor", {0, -0.5f, 0}, {200, 1, 200});
    for (int i = 0; i < 80; ++i) box("Post" + std::to_string(i), {float(i % 10) * 6 - 30, 1, float(i / 10) * 6 + 8}, {0.4f, 2, 0.4f});
    box("Wall", {0, 1, -12}, {6, 2, 0.2f});  // 0.9 m behind the trailer's tail

    auto* car = box("Car", {0, 0.3f, 0}, {1.8f, 1, 4});
    car->setTag("Player");
    car->getComponent<eng::BoxCollider>()->center = {0, 0.5f, 0};
    auto* body = car->addComponent<eng::Rigidbody>();
    body->useGravity = false;
    car->addComponent<game::CarController>()->setEnabled(false);
    // A trailer riding high (its floor a metre up, so its sensors cast two rows), hitched behind.
    auto* trailer = world.createObject("Trailer", car);
    trailer->transform().setLocalPosition({0, 0, -7});
    auto* bed = trailer->addComponent<eng::BoxCollider>();
    bed->size = {2.4f, 2, 8};
    bed->center = {0, 2, 0};
    auto* towed = trailer->addComponent<eng::Rigidbody>();
    towed->useGravity = false;
    auto* hitch = trailer->addComponent<eng::Joint>();
    hitch->connectedBody = body;
    hitch->kind = eng::Joint::Kind::Ball;
    hitch->anchor = {0, 1, 4.5f};
    // Parts for the ghost to copy: a vehicle's worth of meshes on each body.
    auto* lib = world.addService(std::make_unique<eng::AssetLibrary>());
    for (int i = 0; i < 60; ++i) {
        auto* part = world.createObject("Part" + std::to_string(i), i < 40 ? car : trailer);
        part->transform().setLocalPosition({float(i % 3) - 1, 0.5f, float(i % 7) - 3});
        part->addComponent<eng::MeshRenderer>()->mesh = lib->mesh("Cube");
    }
    world.createObject("Manager")->setTag("Manager");
    world.findWithTag("Manager")->addComponent<game::ParkingManager>();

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
    // The ghost's own step is timed with the rest below, not run by the world.
    game::RunGhost* ghost = aids->runGhost();
    if (!ghost) {
        state.SkipWithError("no ghost");
        return;
    }
    ghost->setEnabled(false);

    double inAids = 0, inGhost = 0;
    long steps = 0;
    for (auto _ : state) {
        // Back and forth at 1 m/s: the speedometer's text changes and the car stays put.
        body->setVelocity({0, 0, (steps++ / 6) % 2 ? 1.f : -1.f});
        world.step(1 / 60.f);
        auto t0 = std::chrono::steady_clock::now();
        aids->update();
        auto t1 = std::chrono::steady_clock::now();
        ghost->update();
        auto t2 = std::chrono::steady_clock::now();
        aids->lateUpdate();
        auto t3 = std::chrono::steady_clock::now();
        inAids += std::chrono::duration<double>(t3 - t0).count();
        inGhost += std::chrono::duration<double>(t2 - t1).count();
    }
    game::SmoothFollow::instance = nullptr;
    game::CarInput::instance = nullptr;
    const double perFrame = inAids / double(state.iterations());
    state.counters["aids_share_of_0.2ms_pct"] = perFrame / 0.0002 * 100.0;
    state.counters["aids_frame_share_pct"] = perFrame / (1 / 60.0) * 100.0;
    state.counters["rear_distance_m"] = aids->rearDistance;
    state.counters["ghost_share_of_aids_pct"] = inGhost / inAids * 100.0;
    auto* drawn = ghost->ghost() ? ghost->ghost()->getComponent<eng::MeshRenderer>() : nullptr;
    state.counters["ghost_triangles"] = drawn && drawn->mesh ? double(drawn->mesh->indices.size() / 3) : 0;
}
// A fixed count keeps the recording inside its twenty minutes (it stops after them, which would
// flatter the figure).
BENCHMARK(BM_DriverAids)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
