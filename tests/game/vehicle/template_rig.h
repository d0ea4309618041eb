// A shipped vehicle template on the real physics, headless, with every module installed as in the
// executable: on a flat floor or on a 10 degree ramp, driven frame by frame through Move.
#pragma once

#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/physics/physics.h"
#include "game/vehicle/car_controller.h"
#include "tests/support/full_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace rig {

inline constexpr float kDt = 1 / 60.f;

struct Ground {
    float slopeDeg = 0;  ///< the floor rises along +Z by this much
    float yawDeg = 0;    ///< the vehicle's heading on it (180 faces downhill)
};

class TemplateRig {
public:
    /// Loads `name` onto the ground and lets it settle for `settle` seconds with `settleBrake` held.
    bool load(const std::string& name, Ground ground = {}, float settle = 1.5f, float settleBrake = 0) {
        name_ = name;
        support::quietLog();
        support::installGame(world);
        world.addScene({"RigTest", [this, ground](eng::World& w) {
                            eng::quat tilt = eng::angleAxis(-ground.slopeDeg, eng::kRight);
                            auto* g = w.createObject("Ground");
                            g->setTag("Road");
                            g->transform().setPositionAndRotation(tilt * eng::vec3(0, -0.5f, 0), tilt);
                            g->addComponent<eng::BoxCollider>()->size = {600, 1, 600};
                            auto* lib = w.service<eng::SceneLibrary>();
                            auto* t = lib ? lib->findTemplate(name_) : nullptr;
                            if (!t) return false;
                            root = t->instantiate(w, tilt * eng::vec3(0, 0.05f, 0),
                                                  tilt * eng::angleAxis(ground.yawDeg, eng::kUp));
                            return root != nullptr;
                        }});
        if (!world.loadSceneNow("RigTest") || !root) return false;
        cc = root->getComponent<game::CarController>();
        body = root->getComponent<eng::Rigidbody>();
        if (eng::GameObject* t = root->findChild("Trailer")) trailer = t->getComponent<eng::Rigidbody>();
        if (!cc || !body) return false;
        drive(settle, 0, 0, 0, settleBrake);
        return true;
    }

    float speed() const { return glm::length(body->velocity()); }
    float forwardSpeed() const { return glm::dot(body->velocity(), root->transform().forward()); }
    bool finite() const {
        eng::vec3 p = root->transform().position(), v = body->velocity();
        return std::isfinite(p.x + p.y + p.z + v.x + v.y + v.z);
    }
    void frame(float steer, float accel, float footbrake, float handbrake) {
        cc->Move(steer, accel, footbrake, handbrake, footbrake < 0);
        world.step(kDt);
    }
    void drive(float seconds, float steer, float accel, float footbrake, float handbrake) {
        for (int i = 0; i < int(seconds / kDt + 0.5f); ++i) frame(steer, accel, footbrake, handbrake);
    }
    /// Full throttle until the forward speed is reached; the time it took, or a large value.
    float accelerateTo(float target, float limit = 20) {
        for (int i = 0; i < int(limit / kDt); ++i) {
            if (forwardSpeed() >= target) return i * kDt;
            frame(0, 1, 0, 0);
        }
        return 1e9f;
    }
    bool isCar() const { return name_.rfind("Car", 0) == 0; }
    /// Top speed the controller allows, m/s.
    float topSpeed() const { return cc->m_Topspeed / 2.2369363f; }
    /// Truck-trailer angle in degrees about the truck's up axis (0 straight behind), or 0.
    float hitchAngle() const {
        if (!trailer) return 0;
        eng::vec3 f = root->transform().inverseTransformDirection(trailer->transform().forward());
        return glm::degrees(std::atan2(f.x, f.z));
    }

    eng::World world;
    eng::GameObject* root = nullptr;
    game::CarController* cc = nullptr;
    eng::Rigidbody* body = nullptr;
    eng::Rigidbody* trailer = nullptr;

private:
    std::string name_;
};

}  // namespace rig
