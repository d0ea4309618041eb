// One physics step of a garage floor: a driven car on 4 wheels, 40 parked cars, 60 static
// obstacles and 12 trigger volumes, reported as a share of the 20 ms step.
#include "engine/core/world.h"
#include "engine/physics/physics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace eng;

GameObject* box(World& w, const std::string& name, const vec3& pos, const vec3& size) {
    GameObject* g = w.createObject(name);
    g->transform().setPosition(pos);
    g->addComponent<BoxCollider>()->size = size;
    return g;
}

void BM_PhysicsStepGarageFloor(benchmark::State& state) {
    World w;
    PhysicsWorld* physics = w.addService(std::make_unique<PhysicsWorld>());
    box(w, "Floor", vec3(0, -0.5f, 0), vec3(120, 1, 120));
    for (int i = 0; i < 60; ++i)  // pillars and barriers
        box(w, "Obstacle" + std::to_string(i), vec3(-55 + (i % 12) * 10.f, 1, -40 + (i / 12) * 20.f), vec3(0.6f, 2, 0.6f));
    for (int i = 0; i < 40; ++i) {  // parked cars resting on the floor
        GameObject* c = box(w, "Parked" + std::to_string(i), vec3(-50 + (i % 10) * 10.f, 0.75f, -35 + (i / 10) * 20.f),
                            vec3(1.8f, 1.5f, 4.2f));
        c->addComponent<Rigidbody>()->mass = 1200;
    }
    for (int i = 0; i < 12; ++i) {
        GameObject* v = box(w, "Place" + std::to_string(i), vec3(-30 + (i % 6) * 10.f, 1, 30 + (i / 6) * 6.f), vec3(2.5f, 2, 5));
        v->getComponent<BoxCollider>()->isTrigger = true;
    }
    GameObject* car = w.createObject("Player");
    car->transform().setPosition(vec3(0, 0.2f, 0));
    auto* body = car->addComponent<Rigidbody>();
    body->mass = 1200;
    auto* shell = car->addComponent<BoxCollider>();
    shell->size = vec3(1.7f, 0.6f, 4.2f);
    shell->center = vec3(0, 0.9f, 0);
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 4; ++i) {
        GameObject* wg = w.createObject("Wheel" + std::to_string(i), car);
        wg->transform().setLocalPosition(vec3(i % 2 ? 0.8f : -0.8f, 0.4f, i < 2 ? 1.3f : -1.3f));
        auto* wc = wg->addComponent<WheelCollider>();
        wc->radius = 0.3f;
        wheels.push_back(wc);
    }
    for (int i = 0; i < 100; ++i) w.step(0.02f);  // settle
    int n = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        wheels[0]->steerAngle = wheels[1]->steerAngle = 10.f * float((n / 200) % 2 ? 1 : -1);
        wheels[2]->motorTorque = wheels[3]->motorTorque = 200;
        physics->fixedStep(w, 0.02f);
        ++n;
    }
    // A step's wall time against the 20 ms of game time it covers, in percent.
    double step = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                  double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["percent_of_20ms_step"] = step / 0.02 * 100;
}
BENCHMARK(BM_PhysicsStepGarageFloor);

}  // namespace

BENCHMARK_MAIN();
