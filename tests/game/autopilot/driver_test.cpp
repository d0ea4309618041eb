// The automatic driver on a real level under the full physics, with something in its way that
// its map cannot see: it has to notice that it is not moving rather than wait for the clock.
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "game/autopilot/driver.h"
#include "game/level/parking_manager.h"
#include "tests/support/full_game.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr float kDt = 1 / 60.f;

TEST(AutoDriver, StuckAgainstWhatItsMapLacksGivesUpNamingIt) {
    support::FullGame g;
    eng::World& world = g.world;
    auto* prefs = world.service<eng::Prefs>();
    ASSERT_TRUE(prefs);
    prefs->setInt("CarLevelID", 0);
    prefs->setInt("CarLevelNum", 1);
    ASSERT_TRUE(world.loadSceneNow("MainLevel"));
    for (int i = 0; i < 60; ++i) world.step(kDt);
    eng::GameObject* car = world.findWithTag("Player");
    ASSERT_TRUE(car);

    eng::Ref<game::AutoDriver> driver(world.createObject("AutoDriver")->addComponent<game::AutoDriver>());
    for (int i = 0; i < 60 * 20 && driver->state() != game::AutoDriver::State::Driving; ++i) world.step(kDt);
    ASSERT_EQ(driver->state(), game::AutoDriver::State::Driving) << driver->status();

    // A bar across the lane three metres ahead, a metre high, of a shape the map leaves out (it
    // reads boxes) and not one of the level's counted obstacles.
    eng::Transform& t = car->transform();
    eng::GameObject* bar = world.createObject("Bar");
    bar->transform().setPositionAndRotation(t.position() + t.forward() * 5.f + eng::vec3(0, 0.2f, 0), t.rotation());
    auto* capsule = bar->addComponent<eng::CapsuleCollider>();
    capsule->direction = 0;
    capsule->radius = 0.5f;
    capsule->height = 8;

    const float started = world.time().time;
    while (driver && !driver->finished() && world.time().time - started < 120) world.step(kDt);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->state(), game::AutoDriver::State::GaveUp);
    EXPECT_EQ(driver->status(), "stuck with the throttle on");
    // It tried another plan before giving up, and gave up well before the level's clock ran out.
    EXPECT_GT(driver->plans(), 1);
    EXPECT_LT(world.time().time - started, 45.f);
    EXPECT_EQ(driver->hits(), 0);
}

}  // namespace
