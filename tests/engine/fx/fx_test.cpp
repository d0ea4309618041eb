#include "engine/fx/fx.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Fx : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
    }
    void seconds(float s) {
        for (int i = 0, n = int(std::lround(s * 60)); i < n; ++i) world.step(1 / 60.f);
    }
    eng::World world;
};

TEST_F(Fx, ASelfDestructingObjectGoesAtItsDelayWithItsChildren) {
    struct Case {
        float delay, before, after;  // seconds stepped: still there at `before`, gone by `after`
    };
    for (Case c : {Case{2.f, 1.95f, 2.05f}, Case{0.5f, 0.45f, 0.55f}, Case{0.f, 0.f, 1 / 60.f}}) {
        SCOPED_TRACE(c.delay);
        eng::GameObject* mark = world.createObject("mark");
        world.createObject("child", mark);
        mark->addComponent<eng::SelfDestruct>()->delay = c.delay;
        seconds(c.before);
        EXPECT_NE(world.findAny("mark"), nullptr);
        seconds(c.after - c.before);
        EXPECT_EQ(world.findAny("mark"), nullptr);
        EXPECT_EQ(world.findAny("child"), nullptr);
    }
}

TEST_F(Fx, TheSceneResetKeyReloadsTheSceneBeingPlayed) {
    eng::Input& input = eng::installInput(world);
    int builds = 0;
    world.addScene({"Level", [&](eng::World& w) {
                        ++builds;
                        w.createObject("Reset")->addComponent<eng::SceneReset>();
                        return true;
                    }});
    world.loadScene("Level");
    seconds(0.1f);
    ASSERT_EQ(builds, 1);
    world.createObject("Debris");  // made while playing: a reload must not keep it

    input.setKey("F4", true);  // another key does nothing
    seconds(0.1f);
    EXPECT_EQ(builds, 1);
    input.setKey("F5", true);
    seconds(0.1f);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(world.activeSceneName(), "Level");
    EXPECT_EQ(world.findAny("Debris"), nullptr);
    EXPECT_NE(world.findAny("Reset"), nullptr);
}

}  // namespace
