// One physics step of a garage floor: a driven car on 4 wheels (or a truck and its trailer on a
// limited hitch, 8 wheels), 40 parked cars, 60 static obstacles and 12 trigger volumes, reported
// as a share of the 20 ms step.
#include "engine/core/world.h"
#include "engine/physics/physics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace eng;

GameObject* box(World& w, const std::string& name, const vec3& pos, const vec3& size) {
    GameObject* g = w.createObject(name);
    g->transform().setPosition(pos);
    g->addComponent<BoxCollider>()->size = size;
    return g;
}

void garageFloor(World& w) {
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
}

// A body with a box and four wheels at +-halfTrack, at frontZ and rearZ.
Rigidbody* wheeled(World& w, GameObject* obj, float mass, const vec3& boxSize, float boxY, float halfTrack,
                   float frontZ, float rearZ, float radius, std::vector<WheelCollider*>& wheels) {
    auto* body = obj->addComponent<Rigidbody>();
    body->mass = mass;
    auto* shell = obj->addComponent<BoxCollider>();
    shell->size = boxSize;
    shell->center = vec3(0, boxY, 0);
    for (int i = 0; i < 4; ++i) {
        GameObject* wg = w.createObject("Wheel" + std::to_string(i), obj);
        wg->transform().setLocalPosition(vec3(i % 2 ? halfTrack : -halfTrack, radius + 0.1f, i < 2 ? frontZ : rearZ));
        auto* wc = wg->addComponent<WheelCollider>();
        wc->radius = radius;
        wc->suspensionSpring = JointSpring{mass * 25, mass * 3, 0.5f};
        wheels.push_back(wc);
    }
    return body;
}

void BM_PhysicsStepGarageFloor(benchmark::State& state) {
    const bool truck = state.range(0) == 1;
    World w;
    PhysicsWorld* physics = w.addService(std::make_unique<PhysicsWorld>());
    garageFloor(w);
    GameObject* player = w.createObject("Player");
    player->transform().setPosition(vec3(0, 0.2f, 0));
    std::vector<WheelCollider*> wheels;
    if (!truck) {
        wheeled(w, player, 1200, vec3(1.7f, 0.6f, 4.2f), 0.9f, 0.8f, 1.3f, -1.3f, 0.3f, wheels);
    } else {
        Rigidbody* cab = wheeled(w, player, 6000, vec3(2.4f, 2.6f, 5.6f), 1.65f, 1, 1.8f, -1.8f, 0.5f, wheels);
        GameObject* trailer = w.createObject("Trailer", player);
        trailer->transform().setLocalPosition(vec3(0, 0, -7.4f));
        std::vector<WheelCollider*> towed;
        wheeled(w, trailer, 2500, vec3(2.45f, 2.2f, 8), 2.0f, 1, -1.6f, -2.8f, 0.5f, towed);
        auto* hitch = trailer->addComponent<Joint>();
        hitch->kind = Joint::Kind::Ball;
        hitch->connectedBody = cab;
        hitch->anchor = vec3(0, 1, 4.6f);
        hitch->useLimits = true;
        hitch->angularLimits = vec3(15, 75, 8);
        hitch->enableCollision = true;
    }
    for (int i = 0; i < 100; ++i) w.step(0.02f);  // settle
    int n = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        wheels[0]->steerAngle = wheels[1]->steerAngle = 10.f * float((n / 200) % 2 ? 1 : -1);
        wheels[2]->motorTorque = wheels[3]->motorTorque = truck ? 2000.f : 200.f;
        physics->fixedStep(w, 0.02f);
        ++n;
    }
    // A step's wall time against the 20 ms of game time it covers, in percent.
    double step = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                  double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["percent_of_20ms_step"] = step / 0.02 * 100;
}
// 0: a car; 1: a truck and its trailer.
BENCHMARK(BM_PhysicsStepGarageFloor)->ArgName("truck")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
