/*
 * Checks how a world swaps one scene for another. A scene is a name with a builder function; a
 * load runs the builder, right away when loadSceneNow() is called between frames, or at the end of
 * the frame when the request comes from an update(). A builder that returns false has its objects
 * taken away again and makes the world quit. Small components ask for loads from inside a frame or
 * count their starts in a static, which SetUp resets.
 */
#include "engine/core/log.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

namespace {

struct Marker : eng::Component {
    // Static, because the component dies with its scene and the count has to go on across loads.
    static int starts;
    void start() override { ++starts; }
};
int Marker::starts = 0;

struct LoadOnUpdate : eng::Component {
    std::string target;
    void update() override {
        if (!target.empty()) world().loadScene(target);
        // Cleared so that the request is made once and not again in the next frame.
        target.clear();
    }
};

struct LoadNowOnUpdate : eng::Component {
    // Static, so it can still be read after the object holding this component has been replaced.
    static bool returned;
    std::string target;
    void update() override {
        if (target.empty()) return;
        returned = world().loadSceneNow(target);
        // Still in the old scene: this object and its neighbours are alive until the frame ends.
        EXPECT_EQ(world().activeSceneName(), "First");
        EXPECT_NE(world().find("Thing"), nullptr);
        target.clear();
    }
};
// Starts as true, so a false seen later must have come from the call.
bool LoadNowOnUpdate::returned = true;

struct ScenesTest : ::testing::Test {
    void SetUp() override {
        eng::Log::get().setEcho(false);
        Marker::starts = 0;
        world.addScene({"First", [](eng::World& w) {
                            w.createObject("Thing")->addComponent<Marker>();
                            w.createObject("Loader")->addComponent<LoadOnUpdate>();
                            return true;
                        }});
        world.addScene({"Second", [](eng::World& w) {
                            w.createObject("Other")->addComponent<Marker>();
                            return true;
                        }});
        // Makes an object before it fails, so that there is something to undo.
        world.addScene({"Broken", [](eng::World& w) {
                            w.createObject("Half")->addComponent<Marker>();
                            return false;
                        }});
    }
    eng::World world;
};

TEST_F(ScenesTest, LoadReplacesObjectsAtTheEndOfTheFrameAndKeepsSurvivors) {
    ASSERT_TRUE(world.loadSceneNow("First"));
    auto* keeper = world.createObject("Keeper");
    auto* keeperChild = world.createObject("Child", keeper);
    world.dontDestroyOnLoad(keeperChild);  // marks the whole tree
    world.step(1 / 60.f);
    // start() runs in the first step after a load, not during the load itself.
    EXPECT_EQ(Marker::starts, 1);

    // The loader's update() picks this up in the next step and the swap follows at its end. Other
    // therefore exists after that step but starts in the one after, which is where the count
    // reaches 2.
    world.find("Loader")->getComponent<LoadOnUpdate>()->target = "Second";
    world.step(1 / 60.f);
    EXPECT_EQ(world.activeSceneName(), "Second");
    EXPECT_EQ(world.find("Thing"), nullptr);
    EXPECT_NE(world.find("Other"), nullptr);
    EXPECT_EQ(world.find("Keeper/Child"), keeperChild);
    world.step(1 / 60.f);
    EXPECT_EQ(Marker::starts, 2);

    // Indices follow the order of addScene(), so 0 is First.
    world.loadScene(0);
    world.step(1 / 60.f);
    EXPECT_EQ(world.activeSceneName(), "First");
    EXPECT_EQ(world.activeSceneIndex(), 0);
}

TEST_F(ScenesTest, LoadNowInsideAFrameWaitsForTheFrameEnd) {
    ASSERT_TRUE(world.loadSceneNow("First"));
    auto* loader = world.find("Loader")->addComponent<LoadNowOnUpdate>();
    // Becomes empty when the component is destroyed. The plain pointer does not, so loader must
    // not be used after the second step.
    eng::Ref<LoadNowOnUpdate> ref(loader);
    world.step(1 / 60.f);
    loader->target = "Second";
    world.step(1 / 60.f);
    EXPECT_FALSE(LoadNowOnUpdate::returned) << "not loaded yet when it returned";
    EXPECT_FALSE(ref) << "replaced at the end of the frame";
    EXPECT_EQ(world.activeSceneName(), "Second");
    EXPECT_NE(world.find("Other"), nullptr);
}

TEST_F(ScenesTest, AFailedBuildLeavesNothingHalfBuiltAndQuitsWithTwo) {
    EXPECT_FALSE(world.loadSceneNow("Broken"));
    EXPECT_EQ(world.find("Half"), nullptr);
    EXPECT_TRUE(world.quitRequested());
    EXPECT_EQ(world.exitCode(), 2);
    // A further step shows that nothing from the failed build was left waiting to start.
    world.step(1 / 60.f);
    EXPECT_EQ(Marker::starts, 0);
}

TEST_F(ScenesTest, UnknownNamesAndIndicesAreLoggedAndIgnored) {
    ASSERT_TRUE(world.loadSceneNow("First"));
    // Three scenes are registered, so 2 is the last valid index.
    world.loadScene(7);
    world.loadScene("Nowhere");
    world.step(1 / 60.f);
    EXPECT_EQ(world.activeSceneName(), "First");
    EXPECT_TRUE(eng::Log::get().contains("no scene with build index 7"));
    EXPECT_TRUE(eng::Log::get().contains("no scene named \"Nowhere\""));
}

}  // namespace
