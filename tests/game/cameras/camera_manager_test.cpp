/*
 * Builds a world with tagged cameras and a manager whose slots start empty, steps it at 1/60 s,
 * and checks which cameras it gathers and which one it shows. Slot 0 is filled by the first frame
 * and the others only after a short wait, so most tests run 0.4 s before looking. Tables of cases
 * call reset() for each row, which replaces the world and the pointers into it.
 */
#include "game/cameras/camera_manager.h"
#include "game/state/keys.h"
#include "tests/game/cameras/camera_fixture.h"

#include <array>

namespace game::test {
namespace {

class CameraManagerTest : public CameraWorld {
protected:
    /// The five views (any tag may be left out) and a manager with five empty slots.
    CameraManager* level(int skipSlot = -1, int cameraId = 0) {
        for (int slot = 0; slot < CameraManager::kSlots; ++slot) {
            // The skipped entry of views is not written: null in a new test, but after reset()
            // still the old world's object, so don't read it.
            if (slot == skipSlot) continue;
            views[slot] = camera("View" + std::to_string(slot), CameraManager::kSlotTags[slot]);
        }
        auto* m = world->createObject("Systems")->addComponent<CameraManager>();
        // Slots and CameraID are set before any frame runs, so the manager's start already sees
        // them.
        m->Cams.resize(CameraManager::kSlots);
        m->CameraID = cameraId;
        return m;
    }
    int enabledCount(const CameraManager& m) const {
        // Counts only cameras held in slots; one the manager has not gathered is missed even if it
        // is enabled.
        int n = 0;
        for (auto& c : m.Cams)
            if (c && c->enabled()) ++n;
        return n;
    }
    std::array<eng::GameObject*, CameraManager::kSlots> views{};
};

TEST_F(CameraManagerTest, VehicleViewsAreGatheredOnlyAfterTheWait) {
    auto* m = level();
    frames(1);
    EXPECT_EQ(CameraManager::instance.get(), m);
    EXPECT_EQ(m->Cams[0].get(), views[0]->getComponent<eng::Camera>());
    for (int slot = 1; slot < 5; ++slot) EXPECT_FALSE(m->Cams[slot]) << slot;

    // Brackets the wait: about 0.27 s in, the slots are still empty, and by about 0.37 s they are
    // full.
    seconds(0.25f);
    EXPECT_FALSE(m->Cams[1]);
    seconds(0.1f);
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(m->Cams[slot].get(), views[slot]->getComponent<eng::Camera>()) << slot;
    EXPECT_EQ(enabledCount(*m), 1);
    EXPECT_TRUE(m->Cams[0]->enabled());
}

TEST_F(CameraManagerTest, EachMissingTagLogsItsLineOnceAndTheOtherSlotsFill) {
    for (int missing = 0; missing < CameraManager::kSlots; ++missing) {
        SCOPED_TRACE(missing);
        reset();
        // Starts on a view that exists: with slot 0 missing, CameraID 0 would point at an empty
        // slot.
        auto* m = level(missing, missing == 0 ? 1 : 0);
        seconds(0.4f);
        EXPECT_EQ(logCount(CameraManager::kMissingMessages[missing]), 1u);
        for (int slot = 0; slot < 5; ++slot) {
            if (slot == missing) EXPECT_FALSE(m->Cams[slot]);
            else EXPECT_EQ(m->Cams[slot].get(), views[slot]->getComponent<eng::Camera>());
        }
        EXPECT_EQ(enabledCount(*m), 1);
    }
}

TEST_F(CameraManagerTest, NextCamCyclesThroughAllFiveShowingOneAtATime) {
    auto* m = level();
    seconds(0.4f);
    // Five presses come back to 0; the sixth shows that the cycle goes on after the wrap.
    const std::array<int, 6> expected{1, 2, 3, 4, 0, 1};
    for (int want : expected) {
        m->NextCam();
        // Checked before the next frame, so NextCam itself has to make the switch.
        EXPECT_EQ(m->CameraID, want);
        EXPECT_EQ(enabledCount(*m), 1);
        EXPECT_TRUE(m->Cams[want]->enabled());
        frames(1);
    }
}

TEST_F(CameraManagerTest, LevelStartsOnTheScenesViewAndWrapsFromTheLast) {
    auto* m = level(-1, 4);
    seconds(0.4f);
    EXPECT_TRUE(m->Cams[4]->enabled());
    EXPECT_EQ(enabledCount(*m), 1);
    m->NextCam();
    EXPECT_EQ(m->CameraID, 0);
    EXPECT_TRUE(m->Cams[0]->enabled());
    EXPECT_EQ(enabledCount(*m), 1);
}

TEST_F(CameraManagerTest, ASceneViewOutsideTheSlotsStartsOnTheMainCamera) {
    // Reading past the array would crash; the level opens on slot 0 with a line in the log.
    for (int id : {-1, 5, 9}) {
        // -1 and 5 are the nearest values outside 0 to 4.
        SCOPED_TRACE(id);
        reset();
        auto* m = level(-1, id);
        seconds(0.4f);
        EXPECT_EQ(m->CameraID, 0);
        EXPECT_TRUE(m->Cams[0]->enabled());
        EXPECT_EQ(enabledCount(*m), 1);
        EXPECT_TRUE(eng::Log::get().contains("CameraID " + std::to_string(id) + " is not a slot"));
        m->NextCam();
        EXPECT_EQ(m->CameraID, 1);
    }
}

TEST_F(CameraManagerTest, PressesBeforeTheWaitNeverBlankTheScreen) {
    auto* m = level();
    frames(1);
    m->NextCam();  // slots 1 to 4 are still empty: the main camera stays on
    // The index stays with the camera on show instead of moving on to an empty slot.
    EXPECT_EQ(m->CameraID, 0);
    EXPECT_TRUE(m->Cams[0]->enabled());
}

TEST_F(CameraManagerTest, AVehicleCameraActivatedAfterTheWaitIsNotPickedUp) {
    auto* m = level(2);
    eng::GameObject* late = camera("LateTop", "Camera2");
    // Inactive before the first frame, so the gathering at the end of the wait passes it by.
    late->setActive(false);
    seconds(0.4f);
    late->setActive(true);
    // Longer than the wait, so a second gathering would show as a filled slot or a repeated log
    // line.
    seconds(0.5f);
    EXPECT_FALSE(m->Cams[2]);
    EXPECT_EQ(logCount("Please add top view camera to car"), 1u);
}

TEST_F(CameraManagerTest, GraphicsKeyOnAllFiveViews) {
    struct Row {
        int graphics;
        bool sceneOn;   // the post effect as the scene set it
        bool expectOn;  // after the level started
    };
    // 0 turns the effect off, 1 turns it on, and 2 keeps the scene's own setting.
    const Row rows[] = {{0, true, false}, {0, false, false}, {1, false, true},
                        {1, true, true},  {2, true, true},   {2, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "Graphics " << r.graphics << " scene " << r.sceneOn);
        reset();
        // Must follow reset(), which installs a new store, and precede the first frame.
        prefs->setInt(keys::kGraphics, r.graphics);
        auto* m = level();
        for (auto* v : views) v->getComponent<eng::PostEffect>()->setEnabled(r.sceneOn);
        seconds(0.4f);
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(m->Cams[slot]->gameObject().getComponent<eng::PostEffect>()->enabled(), r.expectOn) << slot;
        // Switching views leaves each post effect as the start gave it.
        m->NextCam();
        EXPECT_EQ(views[1]->getComponent<eng::PostEffect>()->enabled(), r.expectOn);
    }
}

TEST_F(CameraManagerTest, HiddenViewsKeepTheirObjectsActive) {
    auto* m = level();
    seconds(0.4f);
    for (int slot = 1; slot < 5; ++slot) {
        // Hiding a view switches off its camera component, not the object carrying it.
        EXPECT_FALSE(m->Cams[slot]->enabled());
        EXPECT_TRUE(views[slot]->activeInHierarchy());
    }
}

}  // namespace
}  // namespace game::test
