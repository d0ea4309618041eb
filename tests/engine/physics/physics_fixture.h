// Small scenes built in code for the physics tests.
#pragma once

#include "engine/core/world.h"
#include "engine/physics/physics.h"

#include <gtest/gtest.h>

namespace physics_test {

using namespace eng;

constexpr float kDt = 0.02f;  // one frame is one fixed step

// The world takes the unique_ptr and owns the service; physics is a plain pointer to it. A Car
// points into the same world, so its Scene has to outlive it.
struct Scene {
    World world;
    PhysicsWorld* physics;
    Scene() { physics = world.addService(std::make_unique<PhysicsWorld>()); }
    void run(float seconds) {
        // The half makes the cast round to the nearest frame: a quotient just under 5 for 0.1 s
        // still gives 5 steps, and several tests expect exact step counts.
        int frames = int(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) world.step(kDt);
    }
    GameObject* box(const std::string& name, const vec3& pos, const vec3& size, const vec3& euler = vec3(0)) {
        GameObject* g = world.createObject(name);
        g->transform().setPosition(pos);
        g->transform().setEulerAngles(euler);
        g->addComponent<BoxCollider>()->size = size;
        return g;
    }
    // The box is 1 m thick with its centre at -0.5, so its surface lies at y = 0.
    GameObject* ground() { return box("Ground", vec3(0, -0.5f, 0), vec3(200, 1, 200)); }
};

/// A four-wheeled body: wheelbase 2.6 m, track 1.6 m, wheels of radius 0.3 m.
struct Car {
    GameObject* root;
    Rigidbody* body;
    WheelCollider* wheels[4];
    static constexpr float kWheelbase = 2.6f;
    // On flat ground at y = 0 an extended wheel's lowest point is pos.y + 0.4 - travel - 0.3, so a
    // height of 0.2 with 0.3 m of travel just touches.
    Car(Scene& s, const vec3& pos, float mass, float spring, float damper, float travel,
        const vec3& euler = vec3(0)) {
        root = s.world.createObject("Car");
        root->transform().setPosition(pos);
        root->transform().setEulerAngles(euler);
        body = root->addComponent<Rigidbody>();
        body->mass = mass;
        body->interpolate = false;
        body->angularDrag = 0;
        auto* shell = root->addComponent<BoxCollider>();
        shell->size = vec3(1.6f, 0.5f, 4.f);
        shell->center = vec3(0, 0.9f, 0);
        body->setCenterOfMass(vec3(0, 0.3f, 0));
        // Front pair first, then rear, left before right: the tests steer 0 and 1 and drive 2 and
        // 3.
        const vec3 at[4] = {{-0.8f, 0.4f, 1.3f}, {0.8f, 0.4f, 1.3f}, {-0.8f, 0.4f, -1.3f}, {0.8f, 0.4f, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            GameObject* w = s.world.createObject("Wheel" + std::to_string(i), root);
            w->transform().setLocalPosition(at[i]);
            WheelCollider* wc = w->addComponent<WheelCollider>();
            wc->radius = 0.3f;
            wc->suspensionDistance = travel;
            wc->suspensionSpring = JointSpring{spring, damper, 0.5f};
            wheels[i] = wc;
        }
    }
    /// Compression of wheel i from full extension, from its pose.
    float compression(int i) const {
        vec3 p; quat q;
        wheels[i]->getWorldPose(p, q);
        vec3 top = wheels[i]->transform().position();
        // The drop is measured along the wheel's own up, so a tilted car counts too: 0.3 m of
        // travel with the centre 0.23 m below the mount is 0.07 m compressed.
        return wheels[i]->suspensionDistance - glm::dot(top - p, wheels[i]->transform().up());
    }
};

}  // namespace physics_test
