/*
 * Calls the collision handlers directly with hand-built eng::Collision values and then reads the
 * level manager's hit count, panels, sounds, log and advert counts. HitScene extends the level
 * fixture with two obstacles, a parked car with an alarm and two lamps, and a player and a
 * non-player collider to hit them with. A hit counts only once settle() has let the items look up
 * the manager, so tests settle first unless that delay is what they check. The table tests build a
 * fresh HitScene per row, while the log is shared between rows and is cleared at the end of each
 * one.
 */
#include "level_fixture.h"

#include "game/level/collision_items.h"

namespace {

// Not tied to gtest, so it can serve as the base of the Hits fixture and also be built as a local
// object once per table row.
struct HitScene : lt::LevelScene {
    HitScene() {
        cone = object("Cone");
        cone->addComponent<eng::BoxCollider>();
        item = cone->addComponent<game::CollisionItem>();
        cone2 = object("Cone2");
        cone2->addComponent<eng::BoxCollider>();
        item2 = cone2->addComponent<game::CollisionItem>();

        car = object("ParkedCar");
        car->addComponent<eng::BoxCollider>();
        // source() turns playOnAwake off, so a playing car alarm shows that a hit started it.
        carAlarm = source(car);
        carAlarm->clip = lt::successClip();
        carItem = car->addComponent<game::CollisionItemCar>();
        carItem->AlarmDelay = 0.5f;
        for (int i = 0; i < 2; ++i) {
            auto* lamp = object("Blinker" + std::to_string(i), car)->addComponent<eng::Light>();
            // The lamps start dark, so a lit lamp after a hit can only come from the alarm.
            lamp->setEnabled(false);
            lamps.push_back(lamp);
            carItem->AlarmLights.emplace_back(lamp);
        }
        playerCollider = object("Body", player)->addComponent<eng::BoxCollider>();
        // The tag is set on the collider's own child object. The rigidbody sits on the parent,
        // which is why byPlayer() fills in the two separately.
        playerCollider->gameObject().setTag("Player");
        other = object("Crate");
        other->setTag("Untagged");
        otherCollider = other->addComponent<eng::BoxCollider>();
    }
    eng::Collision byPlayer() const {
        eng::Collision c;
        c.collider = playerCollider;
        c.gameObject = &playerCollider->gameObject();
        c.rigidbody = body;
        return c;
    }
    eng::Collision byOther() const {
        eng::Collision c;
        c.collider = otherCollider;
        c.gameObject = other;
        return c;
    }
    /// Past the obstacles' 0.5 s manager look-up.
    void settle() { seconds(0.6f); }

    eng::GameObject *cone, *cone2, *car, *other;
    game::CollisionItem *item, *item2;
    game::CollisionItemCar* carItem;
    eng::AudioSource* carAlarm;
    std::vector<eng::Light*> lamps;
    eng::BoxCollider *playerCollider, *otherCollider;
};

struct Hits : ::testing::Test, HitScene {};

TEST_F(Hits, AHitBeforeTheManagerLookUpIsIgnored) {
    // One frame is 1/60 s, far short of the 0.5 s look-up. The early hit must not start a
    // cool-down either, or the hit right after settle() would be ignored.
    frames(1);
    item->onCollisionEnter(byPlayer());
    EXPECT_EQ(manager->CollisionCount, 0);
    EXPECT_FALSE(item->CanCollid);
    settle();
    EXPECT_EQ(item->triggerManager.get(), manager);
    item->onCollisionEnter(byPlayer());
    EXPECT_EQ(manager->CollisionCount, 1);
}

TEST_F(Hits, OneCrashCountsOncePerItemUntilItsCoolDownEnds) {
    settle();
    item->onCollisionEnter(byPlayer());
    EXPECT_EQ(manager->CollisionCount, 1);
    EXPECT_EQ(hits->text(), "1");
    EXPECT_TRUE(alarm->isPlaying());
    seconds(1);
    item->onCollisionEnter(byPlayer());  // more contacts of the same crash
    item2->onCollisionEnter(byPlayer()); // a different item counts on its own
    EXPECT_EQ(manager->CollisionCount, 2);
    // Timeline for the first item: it counts at 0 s, is ignored at 1 s and counts again at 3.1 s.
    // With the second item's hit at 1 s, the total goes 1, 2, 3.
    seconds(2.1f);  // 3.1 s after the first counted hit
    EXPECT_FALSE(item->CanCollid);
    item->onCollisionEnter(byPlayer());
    EXPECT_EQ(manager->CollisionCount, 3);
}

TEST_F(Hits, OnlyThePlayerCounts) {
    settle();
    item->onCollisionEnter(byOther());
    carItem->onCollisionEnter(byOther());
    EXPECT_EQ(manager->CollisionCount, 0);
    // A rejected hit must leave the item ready. If it started a cool-down, a real hit by the
    // player in the next seconds would be lost.
    EXPECT_FALSE(item->CanCollid);
    EXPECT_FALSE(carItem->CanCollid);
    EXPECT_FALSE(lamps[0]->enabled());
}

TEST(CollisionFailure, ThirdHitOnAnObstacleStopsTheVehicleAParkedCarDoesNot) {
    struct Row {
        bool onParkedCar;
        bool controlsHidden, kinematic, logged, advert;
    } rows[] = {{false, true, true, true, true}, {true, false, false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.onParkedCar ? "parked car" : "obstacle");
        HitScene s;
        // Three frames give the first interstitial time to load, so that the obstacle row has an
        // advert to show.
        s.frames(3);
        s.settle();
        // Presetting the count makes the next hit the third one without waiting out the cool-downs
        // between real hits.
        s.manager->CollisionCount = 2;
        s.park(true);  // a pending completion must not survive the failure
        s.frames(1);
        int shown = s.ads->counts.interstitialsShown;
        if (row.onParkedCar) s.carItem->onCollisionEnter(s.byPlayer());
        else s.item->onCollisionEnter(s.byPlayer());

        EXPECT_EQ(s.hits->text(), "3");
        EXPECT_TRUE(s.failed->activeSelf());
        EXPECT_EQ(s.manager->As->clip, lt::lostClip());
        EXPECT_TRUE(s.manager->As->isPlaying());
        EXPECT_EQ(!s.drive->activeSelf(), row.controlsHidden);
        EXPECT_EQ(s.body->isKinematic(), row.kinematic);
        EXPECT_EQ(eng::Log::get().contains("LEvel check"), row.logged);
        EXPECT_EQ(s.ads->counts.interstitialsShown, shown + (row.advert ? 1 : 0));

        // Once this frame ends the manager component is gone, so the checks that read s.manager
        // come before it and nothing below may dereference that pointer.
        s.frames(1);
        EXPECT_EQ(s.managerObject->getComponent<game::ParkingManager>(), nullptr);
        // The confirmation started by park(true) takes 4 s. After 5 s a completion that outlived
        // the failure would have opened the finish panel.
        s.seconds(5);
        EXPECT_FALSE(s.finish->activeSelf());
        // Later hits find no manager and change nothing.
        s.item2->onCollisionEnter(s.byPlayer());
        // The log does not belong to the scene. A "LEvel check" line left over from the obstacle
        // row would contradict the parked-car row, which expects none.
        eng::Log::get().clear();
    }
}

TEST(CollisionFailure, ASecondHitInTheFailingFrameChangesNothing) {
    // The failed level's manager lingers until the frame ends; a second item touched in the same
    // physics step must not count, fail again, log again or ask for a second advert.
    struct Row {
        const char* name;
        bool firstOnCar, secondOnCar;
        // Used for the adverts as well: the number of expected log lines is also the number of
        // interstitials expected on top of the starting count.
        int logLines;
    } rows[] = {{"obstacle, obstacle", false, false, 1},
                {"obstacle, parked car", false, true, 1},
                {"parked car, obstacle", true, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HitScene s;
        s.frames(3);
        s.settle();
        s.manager->CollisionCount = 2;
        int shown = s.ads->counts.interstitialsShown;
        // For obstacles the second hit goes to item2, which has no cool-down running. If it
        // changes nothing, that is due to the failed level and not to the first item's cool-down.
        auto hit = [&](bool onCar, bool second) {
            if (onCar) s.carItem->onCollisionEnter(s.byPlayer());
            else (second ? s.item2 : s.item)->onCollisionEnter(s.byPlayer());
        };
        hit(row.firstOnCar, false);
        // Silences the failure sound, so that a second failure would show up as the source playing
        // again.
        s.manager->As->stop();
        hit(row.secondOnCar, true);
        EXPECT_EQ(s.manager->CollisionCount, 3);
        EXPECT_EQ(s.hits->text(), "3");
        EXPECT_FALSE(s.manager->As->isPlaying());
        int lines = 0;
        // Counts matching lines, because contains() could not tell one log entry from two.
        for (const std::string& l : eng::Log::get().lines()) lines += l.find("LEvel check") != std::string::npos;
        EXPECT_EQ(lines, row.logLines);
        EXPECT_EQ(s.ads->counts.interstitialsShown, shown + row.logLines);
        EXPECT_FALSE(row.secondOnCar ? s.carItem->CanCollid : s.item2->CanCollid);
        eng::Log::get().clear();
    }
}

TEST_F(Hits, ParkedCarAlarmBlinksAndEachCountedHitAddsABeat) {
    settle();
    // Steps whole frames and counts how often the first lamp changes, at most once per frame.
    // Adding 0.5 before the cast rounds to the nearest frame count, so 2 s gives 120 frames.
    auto toggles = [&](float secs) {
        int n = 0;
        bool last = lamps[0]->enabled();
        for (int i = 0; i < int(secs * 60 + 0.5f); ++i) {
            frames(1);
            if (lamps[0]->enabled() != last) ++n;
            last = lamps[0]->enabled();
        }
        return n;
    };
    carItem->onCollisionEnter(byPlayer());
    EXPECT_TRUE(lamps[0]->enabled());
    EXPECT_TRUE(lamps[1]->enabled());
    EXPECT_TRUE(carAlarm->isPlaying());
    EXPECT_EQ(manager->CollisionCount, 1);
    EXPECT_EQ(toggles(2), 4);  // on for 0.5 s, off for 0.5 s
    // 120 + 75 frames are 3.25 s after the first hit. The first alarm toggles every 30 frames and
    // is then 15 frames into an interval, so the second alarm's toggles fall between its own and
    // both are seen: 4 + 4 = 8.
    frames(75);                // past the 3 s cool-down, a quarter beat out of step
    EXPECT_FALSE(carItem->CanCollid);
    carItem->onCollisionEnter(byPlayer());
    EXPECT_EQ(manager->CollisionCount, 2);
    EXPECT_EQ(toggles(2), 8);  // two alarms on their own beats
}

}  // namespace
