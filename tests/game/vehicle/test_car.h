// A small vehicle built in code for the controller, input and wheel tests, on the real physics.
#pragma once

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/vehicle/car_controller.h"
#include "vehicle_fixture.h"

#include <array>
#include <string>

namespace vt {

// Assembles a small four-wheeled car and a flat floor directly in a world, so tests can drive the
// controller without loading a template. buildCar creates the objects, wires them into the audio
// and controller components, and returns a TestCar of plain pointers to the same parts for tests
// to inspect. Those pointers own nothing, and the world must outlive their use. CarFixture
// supplies the physics service.
struct TestCar {
    eng::GameObject* root = nullptr;
    game::CarController* cc = nullptr;
    game::CarAudio* audio = nullptr;
    eng::Rigidbody* body = nullptr;
    std::array<eng::WheelCollider*, 4> wheels{};
    std::array<eng::GameObject*, 4> meshes{};
    eng::GameObject* helper = nullptr;
    eng::GameObject* nightLights = nullptr;
    std::array<eng::Light*, 2> backLights{};
    std::array<eng::GameObject*, 2> backLamps{};
    eng::Material* lampMaterial = nullptr;
    eng::AudioSource* crash = nullptr;
};

struct CarSetup {
    game::CarDriveType drive = game::CarDriveType::FourWheelDrive;
    bool reverseAlarm = true;
    float mass = 1200;
    eng::vec3 position{0, 0.05f, 0};
};

inline TestCar buildCar(eng::World& world, const CarSetup& setup = {}) {
    TestCar c;
    c.root = world.createObject("Car");
    c.root->setTag("Player");
    c.root->transform().setPosition(setup.position);
    c.body = c.root->addComponent<eng::Rigidbody>();
    c.body->mass = setup.mass;
    auto* box = c.root->addComponent<eng::BoxCollider>();
    box->size = {1.8f, 0.9f, 4.2f};
    box->center = {0, 0.8f, 0};

    // Sits 0.4 m below the middle of the body box (0.8 - 0.4) and 0.1 m ahead of it.
    auto* com = world.createObject("CentreOfMass", c.root);
    com->transform().setLocalPosition({0, 0.4f, 0.1f});
    // Order is front left, front right, rear left, rear right, with +Z forward. The names,
    // colliders and meshes all share this index, so reorder them together.
    const eng::vec3 at[4] = {{-0.76f, 0.43f, 1.3f}, {0.76f, 0.43f, 1.3f}, {-0.76f, 0.43f, -1.3f}, {0.76f, 0.43f, -1.3f}};
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    auto* wheelsGo = world.createObject("Wheels", c.root);
    auto* meshGo = world.createObject("WheelMeshes", c.root);
    for (int i = 0; i < 4; ++i) {
        auto* w = world.createObject(std::string("Wheel") + names[i], wheelsGo);
        w->transform().setLocalPosition(at[i]);
        c.wheels[i] = w->addComponent<eng::WheelCollider>();
        c.wheels[i]->radius = 0.33f;
        c.wheels[i]->suspensionDistance = 0.2f;
        c.meshes[i] = world.createObject(std::string("Mesh") + names[i], meshGo);
    }
    c.helper = world.createObject("ParkingHelper", c.root);
    c.nightLights = world.createObject("NightLights", c.root);
    // Night lights, back lights and back lamps all start off, so a test that finds one on knows it
    // was switched after the build.
    c.nightLights->setActive(false);
    for (int i = 0; i < 2; ++i) {
        c.backLights[i] = world.createObject("BackLight" + std::to_string(i), c.root)->addComponent<eng::Light>();
        c.backLights[i]->intensity = 0;
        c.backLamps[i] = world.createObject("BackLamp" + std::to_string(i), c.root);
        c.backLamps[i]->setActive(false);
    }
    // One material serves every car built in the process and outlives each world. Resetting the
    // intensity here stops a value left by an earlier test leaking in, but a second car also
    // resets the first one's lamp.
    static eng::Material lamp;
    lamp.floats["_Intensity"] = 0.1f;
    c.lampMaterial = &lamp;

    auto* alarmGo = world.createObject("ReverseAlarm", c.root);
    auto* crashGo = world.createObject("CrashSound", c.root);
    c.audio = c.root->addComponent<game::CarAudio>();
    c.audio->EngineSound = longClip();
    // Without the alarm, the audio component's reverseAlarm keeps its default, though the
    // ReverseAlarm object still exists.
    if (setup.reverseAlarm) {
        auto* alarm = source(alarmGo);
        alarm->loop = true;
        c.audio->reverseAlarm = alarm;
    }
    c.crash = source(crashGo);
    c.audio->crashSound = c.crash;

    c.cc = c.root->addComponent<game::CarController>();
    c.cc->m_CarDriveType = setup.drive;
    // Each collider must be paired with the mesh of the same corner.
    for (int i = 0; i < 4; ++i) {
        c.cc->Wheel_Colliders[i] = c.wheels[i];
        c.cc->Wheel_Transforms[i] = c.meshes[i];
    }
    c.cc->CentreOfMass = com;
    c.cc->gearRatio = {1, 1, 1, 1, 1};
    c.cc->m_SlipLimit = 0.3f;
    for (int i = 0; i < 2; ++i) {
        c.cc->backLights.push_back(c.backLights[i]);
        c.cc->_backlight.push_back(c.backLamps[i]);
    }
    c.cc->carBackLightMaterial = c.lampMaterial;
    c.cc->helper = c.helper;
    c.cc->nightLights = c.nightLights;
    return c;
}

/// A static floor, 400 m square, its top at y = 0.
inline eng::GameObject* buildGround(eng::World& world) {
    auto* g = world.createObject("Ground");
    g->setTag("Road");
    // Half the 1 m thickness below zero puts the top at -0.5 + 0.5 = 0.
    g->transform().setPosition({0, -0.5f, 0});
    auto* box = g->addComponent<eng::BoxCollider>();
    box->size = {400, 1, 400};
    return g;
}

class CarFixture : public Fixture {
protected:
    // The world takes ownership; the raw pointer is only for access.
    CarFixture() { physics = world.addService(std::make_unique<eng::PhysicsWorld>()); }
    eng::PhysicsWorld* physics = nullptr;
};

// Miles per hour in one metre per second: 10 m/s is about 22.4 mph.
inline constexpr float kMph = 2.2369363f;

}  // namespace vt
