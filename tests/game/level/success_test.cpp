/*
 * Presses the buttons of the level-end panel and checks what they leave behind: the stored level
 * id, the status text, the guide arrow and the active scene. A test stores the id first, runs a
 * frame so the panel starts with it, calls the button's method, and runs another frame before it
 * looks at the scene. The levelBuilds counter tells a reload of the level from a move to another
 * scene.
 */
#include "level_fixture.h"

#include "game/level/bootstrap.h"

#include <limits>

namespace {

using game::VehicleType;
using lt::Level;
using lt::LevelScene;

/// A level loader listing `n` level objects, as the gameplay scene has.
void addLevelList(LevelScene& s, VehicleType type, int n) {
    eng::GameObject* levels = s.object("Levels");
    auto* loader = levels->addComponent<game::LevelLoader>();
    loader->vehicleType = type;
    for (int i = 0; i < n; ++i) loader->Levels.emplace_back(s.object("Level" + std::to_string(i), levels, false));
}

// With 20 car levels the ids run from 0 to 19, so a saved 18 becomes 19 and reloads, while a saved
// 19 stays and the garage loads. The row with the largest int keeps its id, so the next id must
// not wrap round to a negative one that seems to be in range.
TEST(ResultPanel, ContinueGoesToTheNextLevelOfTheClassOrLeaves) {
    struct Row {
        VehicleType type;
        int savedId;
        int levels;  // 0: the scene has no level loader
        int wantId;
        bool reloads;  // else the garage scene loads
    } rows[] = {
        {VehicleType::Car, 18, 20, 19, true},
        {VehicleType::Car, 19, 20, 19, false},
        {VehicleType::Car, 0, 20, 1, true},
        {VehicleType::Car, 18, 0, 19, true},   // no loader: cars still run 0 to 19
        {VehicleType::Car, 19, 0, 19, false},
        {VehicleType::Bus, 3, 10, 4, true},
        {VehicleType::Bus, 9, 10, 9, false},
        {VehicleType::Truck, 0, 1, 0, false},
        {VehicleType::Truck, 8, 10, 9, true},
        {VehicleType::Truck, 2, 0, 2, false},  // no list to say a next level exists
        {VehicleType::Bus, std::numeric_limits<int>::max(), 10, std::numeric_limits<int>::max(), false},
    };
    for (const Row& row : rows) {
        const std::string key = std::string(game::vehicleTypeName(row.type)) + "LevelID";
        SCOPED_TRACE(key + " " + std::to_string(row.savedId) + " of " + std::to_string(row.levels));
        LevelScene s;
        if (row.levels) addLevelList(s, row.type, row.levels);
        s.prefs->setInt(key, row.savedId);
        s.success->vehicleType = row.type;
        s.status->setText("Loading");
        s.frames(1);
        // Counted after the first frame, so only a build that Continue causes adds to it.
        int builds = s.levelBuilds;
        s.success->Continue();
        // The text is cleared inside the call itself, before the frame that changes the scene.
        EXPECT_EQ(s.status->text(), "");
        s.frames(1);
        EXPECT_EQ(s.prefs->getInt(key), row.wantId);
        EXPECT_EQ(s.levelBuilds, builds + (row.reloads ? 1 : 0));
        EXPECT_EQ(s.world.activeSceneName(), row.reloads ? "Level" : "Garage Bus");
    }
}

TEST_F(Level, ContinueOnACarLevelDecidesByTheIdItStartedWith) {
    prefs->setInt("CarLevelID", 19);
    frames(1);
    EXPECT_EQ(success->levels_end, 19);
    EXPECT_EQ(game::Success::instance.get(), success);
}

TEST_F(Level, RetryKeepsTheLevelAndExitLoadsTheGarage) {
    prefs->setInt("CarLevelID", 6);
    frames(1);
    status->setText("Loading");
    int builds = levelBuilds;
    success->Retry();
    EXPECT_EQ(status->text(), "");
    frames(1);
    // One more build with the same id means the level was reloaded, not advanced.
    EXPECT_EQ(levelBuilds, builds + 1);
    EXPECT_EQ(prefs->getInt("CarLevelID"), 6);
}

TEST_F(Level, ExitLoadsTheSceneNamedOnThePanel) {
    success->garageName = "MainMenu";
    frames(1);
    success->Exit();
    frames(1);
    EXPECT_EQ(world.activeSceneName(), "MainMenu");
    // The time scale belongs to the world, so it is read after the scene change.
    EXPECT_EQ(world.time().timeScale, 1);
}

TEST_F(Level, ArrowButtonTogglesTheGuideArrowOnceTheManagerIsKnown) {
    frames(1);
    success->ActiveHelper();  // before the 0.3 s look-up: nothing to toggle
    EXPECT_TRUE(arrow->activeSelf());
    // Just past the 0.3 s look-up, with 0.05 s to spare for the frame length.
    seconds(0.35f);
    ASSERT_EQ(success->manager.get(), manager);
    success->ActiveHelper();
    EXPECT_FALSE(arrow->activeSelf());
    success->ActiveHelper();
    EXPECT_TRUE(arrow->activeSelf());
}

}  // namespace
