#include "game/autopilot/demo.h"

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/autopilot/driver.h"
#include "game/autopilot/level_classes.h"
#include "game/level/parking_manager.h"

#include <iterator>

namespace game {

namespace {

constexpr int kClassCount = 3;
const LevelClass* const kClasses = kLevelClasses;
// The truck levels the driver parks with either truck.
constexpr int kTruckLevels[] = {0, 1, 3, 4, 8};

}  // namespace

DemoLoop::Entry DemoLoop::entry(int n) {
    const LevelClass& c = kClasses[n % kClassCount];
    int round = n / kClassCount;
    Entry e;
    e.vehicleClass = c.name;
    int levels = c.levels;
    e.level = round % levels;
    if (e.vehicleClass == "Truck") {
        levels = int(std::size(kTruckLevels));
        e.level = kTruckLevels[round % levels];
    }
    e.vehicle = round % c.vehicles;
    e.scene = (round / levels) % 2 ? c.night : c.day;
    return e;
}

void DemoLoop::startNext(eng::World& world) {
    Entry e = entry(next_++);
    if (auto* prefs = world.service<eng::Prefs>()) {
        prefs->setInt(e.vehicleClass + "LevelID", e.level);
        prefs->setInt(e.vehicleClass + "LevelNum", e.level + 1);
        prefs->setInt(e.vehicleClass + "ID", e.vehicle);
        prefs->setInt(e.vehicleClass + std::to_string(e.vehicle), 3);
    }
    eng::logLine("Demo: " + e.vehicleClass + " level " + std::to_string(e.level) + " in " + e.scene);
    driver_ = nullptr;
    clock_ = doneFor_ = 0;
    inLevel_ = false;
    loading_ = true;
    world.loadScene(e.scene);
}

void DemoLoop::sceneLoaded(eng::World& world) {
    loading_ = false;
    clock_ = 0;
    // The level objects wait inactive until the level loader starts the chosen one.
    inLevel_ = world.findFirst<ParkingManager>(true) != nullptr;
}

void DemoLoop::frameEnd(eng::World& world) {
    if (loading_) return;
    // Time as the player sees it, also while a result panel holds the game still.
    float dt = world.time().unscaledDeltaTime;
    clock_ += dt;
    if (!inLevel_) {
        // The splash or a menu: straight to the first level.
        if (clock_ > 0.5f) startNext(world);
        return;
    }
    if (!driver_ && doneFor_ == 0) {
        if (clock_ < 1.0f) return;
        eng::GameObject* go = world.createObject("DemoDriver");
        driver_ = go->addComponent<AutoDriver>();
        driver_->hitBudget = 3;
        return;
    }
    if (driver_ && !driver_->finished()) return;
    // Parked or given up (or the level reloaded itself): show the outcome a moment, then go on.
    if (doneFor_ == 0 && driver_) eng::logLine("Demo: " + driver_->status());
    doneFor_ += dt;
    if (doneFor_ > 4.f) startNext(world);
}

}  // namespace game
