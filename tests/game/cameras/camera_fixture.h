// A small world for the camera tests: input, the store in memory, a platform, optionally physics,
// stepped at a fixed 1/60 s. Objects are built in code.
#pragma once

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/state/store.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace game::test {

using support::kDt;

class CameraWorld : public ::testing::Test {
private:
    std::unique_ptr<eng::World> owned_;

protected:
    void SetUp() override { reset(); }
    void TearDown() override { eng::Log::get().clear(); }

    /// A fresh world and log, for the next row of a table.
    void reset() {
        support::quietLog();
        owned_.reset();
        owned_ = std::make_unique<eng::World>();
        world = owned_.get();
        input = &eng::installInput(*world);
        prefs = &support::memoryStore(*world);
        platform = world->addService(std::make_unique<eng::Platform>());
    }

    eng::PhysicsWorld& addPhysics() { return *world->addService(std::make_unique<eng::PhysicsWorld>()); }

    void frames(int n) { support::frames(*world, n); }
    void seconds(float s) { support::seconds(*world, s); }

    /// An object with a camera and a post effect (on or off as given).
    eng::GameObject* camera(const std::string& name, const std::string& tag, bool effectOn = false) {
        eng::GameObject* go = world->createObject(name);
        go->setTag(tag);
        go->addComponent<eng::Camera>();
        go->addComponent<eng::PostEffect>()->setEnabled(effectOn);
        return go;
    }

    /// The vehicle: tagged "Player", optionally with a rigid body that gravity leaves alone.
    eng::GameObject* vehicle(bool body = true) {
        eng::GameObject* go = world->createObject("Vehicle");
        go->setTag("Player");
        if (body) {
            auto* rb = go->addComponent<eng::Rigidbody>();
            rb->useGravity = false;
            rb->mass = 1200;
        }
        return go;
    }

    size_t logCount(const std::string& line) const {
        size_t n = 0;
        for (const auto& l : eng::Log::get().lines())
            if (l == line) ++n;
        return n;
    }

    eng::World* world = nullptr;
    eng::Input* input = nullptr;
    eng::Prefs* prefs = nullptr;
    eng::Platform* platform = nullptr;
};

inline float headingOf(const eng::Transform& t) { return t.eulerAngles().y; }
/// Signed degrees from `expected` to the object's heading (0 when they agree, across 0 / 360).
inline float headingTo(const eng::Transform& t, float expected) {
    return eng::mathf::deltaAngle(expected, headingOf(t));
}

}  // namespace game::test
