// The demo (`parking --demo`): the game plays its levels by itself, a car, a bus and a truck level
// in turn, each parked by the automatic driver with the player's controls, then the next after a
// pause on the result panel. For a shop screen or a trailer; the app gives it a store in memory.
#pragma once

#include "engine/core/object.h"
#include "engine/core/world.h"

#include <string>

namespace game {

class AutoDriver;

class DemoLoop : public eng::System {
public:
    /// The n-th run of the demo: class, level and scene, walking every level of every class.
    struct Entry {
        std::string vehicleClass, scene;
        int level = 0, vehicle = 0;
    };
    static Entry entry(int n);

    void frameEnd(eng::World& world) override;
    void sceneLoaded(eng::World& world) override;
    int runs() const { return next_; }

private:
    void startNext(eng::World& world);
    int next_ = 0;
    float clock_ = 0, doneFor_ = 0;
    bool loading_ = false, inLevel_ = false;
    eng::Ref<AutoDriver> driver_;
};

}  // namespace game
