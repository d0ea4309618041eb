// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"

ENG_MODULE(physics, 60,
    [](eng::TypeRegistry& r) { eng::registerPhysicsTypes(r); },
    [](eng::World& w, const eng::AppOptions&) {
        if (!w.service<eng::PhysicsWorld>()) w.addService(std::make_unique<eng::PhysicsWorld>());
    });
