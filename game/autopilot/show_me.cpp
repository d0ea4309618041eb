/*
 * Lends the wheel to an automatic driver and restarts the level once it has parked. Show lets time
 * run again, steps to the first view and creates the driver; update then watches it until it has
 * stayed parked for holdParked seconds or has given up. A null driver_ means that no show is
 * running.
 */
#include "game/autopilot/show_me.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/autopilot/driver.h"
#include "game/cameras/camera_manager.h"
#include "game/level/pause.h"

namespace game {

void ShowMe::Show() {
    if (auto* pause = gameObject().getComponent<PauseMen>()) pause->Resume();
    else world().time().timeScale = 1;
    // The chase view: the first slot.
    if (CameraManager* cams = CameraManager::instance.get())
        for (int i = 0; i < CameraManager::kSlots && cams->CameraID != 0; ++i) cams->NextCam();
    // A second press while the driver is at work must not create another one.
    if (driver_) return;
    eng::GameObject* go = world().createObject("ShowMeDriver");
    driver_ = go->addComponent<AutoDriver>();
    driver_->hitBudget = 3;
    parkedFor_ = 0;
    eng::logLine("ShowMe: the driver has the wheel");
}

void ShowMe::update() {
    AutoDriver* d = driver_.get();
    if (!d) return;
    if (d->parkedByLevel()) {
        parkedFor_ += time().deltaTime;
        if (parkedFor_ < holdParked) return;
        eng::logLine("ShowMe: parked; the level starts again");
        world().loadScene(world().activeSceneName());
        // Cleared so that an update before the new scene arrives cannot ask for the load twice.
        driver_ = nullptr;
        return;
    }
    // The hold must be unbroken: a frame in which the vehicle is not judged parked restarts the
    // count.
    parkedFor_ = 0;
    if (d->finished()) {
        eng::logLine("ShowMe: the driver gave up (" + d->status() + "); the wheel is the player's again");
        world().destroy(&d->gameObject());
        driver_ = nullptr;
    }
}

void registerShowMe(eng::TypeRegistry& r) {
    r.add<ShowMe>("ShowMe", [](auto& t) {
        t.field("holdParked", &ShowMe::holdParked);
        t.op("Show", &ShowMe::Show);
    });
}

}  // namespace game
