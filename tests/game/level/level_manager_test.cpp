/*
 * Plays levels from start to result and checks what is stored, shown, played and logged. The usual
 * path is one frame to start the manager, park(true), then framesUntilComplete() through the 4 s
 * confirmation. Values in the store and on the manager are set up before that, since completion
 * reads them to decide the award, stars, best time and unlock. Other tests run the countdown that
 * the seat belt button starts and let it fail the level. The last two check that the per-frame
 * step allocates nothing and that a completion is stored as a whole or not at all.
 */
#include "level_fixture.h"

#include "game/level/level_common.h"
#include "tests/support/alloc_count.h"
#include "tests/support/kill_points.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

namespace {

using game::VehicleType;
using lt::kDt;
using lt::Level;
using lt::LevelScene;

constexpr int kMaxInt = std::numeric_limits<int>::max();


/// Run frames until the level completes (or `limit` frames); returns the frames it took.
int framesUntilComplete(LevelScene& s, int limit = 600) {
    for (int i = 1; i <= limit; ++i) {
        s.frames(1);
        if (s.manager->FinisheD) return i;
    }
    return -1;
}

TEST_F(Level, ParkedRunCompletesFourSecondsAfterItsFirstFrameCountingDownThreeToZero) {
    // Lets the manager start while the vehicle is not parked, which gives the "3" and the white
    // mark as a baseline.
    frames(1);
    EXPECT_EQ(count->text(), "3");
    EXPECT_FALSE(confirm->activeSelf());
    EXPECT_EQ(markMaterial.color, eng::Color(1, 1, 1, 1));

    park(true);
    std::vector<std::string> shown;
    int took = -1;
    // 300 frames are 5 s. If the level has not completed by then, took stays -1 and the timing
    // check below fails.
    for (int i = 1; i <= 300; ++i) {
        frames(1);
        if (i == 1) {
            EXPECT_TRUE(confirm->activeSelf());
            EXPECT_EQ(markMaterial.color, eng::Color(0, 1, 0, 1));
        }
        // Records a text only when it differs from the last one, so the many frames showing "3"
        // make a single entry and the list is the order of the countdown.
        if (shown.empty() || shown.back() != count->text()) shown.push_back(count->text());
        if (manager->FinisheD) {
            // The confirmation starts in the first parked frame, so the time passed is one frame
            // less than the count: completing in frame 241 means 240 / 60 = 4 s. The check allows
            // one frame either way plus a little rounding.
            took = i;
            break;
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", "0"}));
    // Completed in the frame 4 s after the first parked one.
    EXPECT_NEAR((took - 1) * kDt, 4.f, kDt * 1.01f);
    EXPECT_TRUE(finish->activeSelf());
    EXPECT_FALSE(confirm->activeSelf());
    EXPECT_FALSE(count->gameObject().activeSelf());
    EXPECT_FALSE(drive->activeSelf());
    EXPECT_TRUE(eng::Log::get().contains("adhere"));
}

TEST_F(Level, OneUnparkedFrameRestartsTheConfirmation) {
    frames(1);
    park(true);
    // Stops 0.1 s before completion, where the text already reads "0". This is the latest point at
    // which losing the place should still cost the whole wait.
    frames(234);  // 3.9 s into the confirmation
    EXPECT_EQ(count->text(), "0");
    park(false);
    frames(1);
    EXPECT_EQ(count->text(), "3");
    EXPECT_FALSE(confirm->activeSelf());
    // The waiting check must be cancelled as well as hidden. Left running, it could complete the
    // level 0.1 s after the vehicle parks again.
    EXPECT_FALSE(manager->completionPending());
    park(true);
    int took = framesUntilComplete(*this);
    EXPECT_NEAR((took - 1) * kDt, 4.f, kDt * 1.01f);
}

TEST_F(Level, CanLoadinnnOffKeepsThePanelHidden) {
    manager->canLoadinnn = false;
    frames(1);
    park(true);
    // The panel normally opens in the first parked frame, so half a second is ample to show that
    // it stays closed.
    frames(30);
    EXPECT_FALSE(confirm->activeSelf());
    EXPECT_EQ(count->text(), "3");
}

struct ScoreRow {
    int collisions;
    const char* awardText;
    int badge;  // 1, 2, 3 or 0 for none
    // Null means that no clip may have been set and nothing may be playing.
    eng::AudioClip* clip;
    int stars;  // stored "Stars2" afterwards (1 was there before)
    // Also tells whether a best time is stored, since the texts and the time keys are expected
    // together.
    bool resultTexts;
    bool kinematic;
};

TEST(LevelScoring, CollisionCountDecidesBadgeSoundStarsAndResultTexts) {
    // Zero, one and two hits earn 3, 2 and 1 stars. Three hits give no badge and the losing sound,
    // yet the time is still recorded and the stored star stays. From four on, the badge, sound,
    // texts and time are all skipped. The counts are set directly, because a real third hit would
    // fail the level before it could complete.
    const ScoreRow rows[] = {
        {0, "Awarded Coins : 100", 3, lt::successClip(), 3, true, true},
        {1, "Awarded Coins : 100", 2, lt::successClip(), 2, true, true},
        {2, "Awarded Coins : 100", 1, lt::successClip(), 1, true, true},
        {3, "Awarded Coins : 100", 0, lt::lostClip(), 1, true, true},
        {4, "", 0, nullptr, 1, false, false},
        {7, "", 0, nullptr, 1, false, false},
    };
    for (const ScoreRow& row : rows) {
        SCOPED_TRACE(row.collisions);
        LevelScene s;
        s.prefs->setInt("Coins", 500);
        // Level ids start at 0 and the unlocked count at 1, so id 2 with 3 levels unlocked is the
        // highest open level. Completing it raises the count to 4.
        s.prefs->setInt("CarLevelID", 2);
        s.prefs->setInt("CarLevelNum", 3);
        s.prefs->setInt("Stars2", 1);
        s.manager->CollisionCount = row.collisions;
        s.frames(1);
        s.park(true);
        ASSERT_GT(framesUntilComplete(s), 0);

        EXPECT_EQ(s.award->text(), row.awardText);
        EXPECT_EQ(s.star1->activeSelf(), row.badge == 1);
        EXPECT_EQ(s.star2->activeSelf(), row.badge == 2);
        EXPECT_EQ(s.star3->activeSelf(), row.badge == 3);
        // Asserted and not just expected, because the next lines dereference it.
        ASSERT_TRUE(s.manager->As);
        EXPECT_EQ(s.manager->As->clip, row.clip);
        EXPECT_EQ(s.manager->As->isPlaying(), row.clip != nullptr);
        EXPECT_EQ(s.prefs->getInt("Stars2"), row.stars);
        EXPECT_EQ(!s.best->text().empty(), row.resultTexts);
        EXPECT_EQ(!s.current->text().empty(), row.resultTexts);
        EXPECT_EQ(s.body->isKinematic(), row.kinematic);
        EXPECT_EQ(s.prefs->hasKey("CarSeconds2"), row.resultTexts);
        // Whatever the collisions: exactly 100 coins, the next level, the result panel.
        EXPECT_EQ(s.prefs->getInt("Coins"), 600);
        EXPECT_EQ(s.coinsText->text(), "100");
        EXPECT_EQ(s.success->coins, 100);
        EXPECT_EQ(s.prefs->getInt("CarLevelNum"), 4);
        EXPECT_TRUE(s.finish->activeSelf());
        // The log has to hold the balance from before and after the award, 500 and 600.
        EXPECT_TRUE(eng::Log::get().contains("500"));
        EXPECT_TRUE(eng::Log::get().contains("600"));
    }
}

TEST(LevelScoring, BusAndTruckLevelsStoreNoStars) {
    for (VehicleType type : {VehicleType::Bus, VehicleType::Truck}) {
        LevelScene s;
        s.manager->vType = type;
        s.frames(1);
        s.park(true);
        ASSERT_GT(framesUntilComplete(s), 0);
        // No level id was stored, so the keys end in 0.
        EXPECT_FALSE(s.prefs->hasKey("Stars0"));
        EXPECT_TRUE(s.star3->activeSelf());
        const std::string cls = game::vehicleTypeName(type);
        EXPECT_FLOAT_EQ(s.prefs->getFloat(cls + "Minutes0"), 1);
        EXPECT_FLOAT_EQ(s.prefs->getFloat(cls + "Seconds0"), 30);
        // Each vehicle class keeps its times under its own prefix, and a bus or truck result must
        // not land in the car's keys.
        EXPECT_FALSE(s.prefs->hasKey("CarMinutes0"));
    }
}

// The stars are the last result, not a best: 1 rises to 3 after a run without hits, and 3 drops to
// 1 after a run with two hits.
TEST(LevelScoring, StarsFollowTheLatestResultEvenWhenWorse) {
    LevelScene first;
    first.prefs->setInt("Stars0", 1);
    first.frames(1);
    first.park(true);
    ASSERT_GT(framesUntilComplete(first), 0);
    EXPECT_EQ(first.prefs->getInt("Stars0"), 3);

    LevelScene again;
    again.prefs->setInt("Stars0", 3);
    again.manager->CollisionCount = 2;
    again.frames(1);
    again.park(true);
    ASSERT_GT(framesUntilComplete(again), 0);
    EXPECT_EQ(again.prefs->getInt("Stars0"), 1);
}

struct BestTimeRow {
    const char* name;
    // An empty value leaves the key out of the store, which is not the same set-up as storing 0.
    std::optional<float> storedMinutes, storedSeconds;
    float minutes, seconds;  // left on the countdown at the finish
    std::vector<std::string> writes;  // time keys written, in order
    float wantMinutes, wantSeconds;
    const char* bestText;
};

TEST(LevelScoring, BestTimeKeepsTheMostTimeLeft) {
    // More time left is better, and minutes weigh more than seconds: 2:00 beats 1:10 although its
    // seconds are lower. Going from 1:10 to 1:20.5 writes only the seconds key. A missing time
    // counts as 0:00, so a first finish with nothing left writes nothing. The text drops
    // fractions, so 20.5 reads as 20.
    const BestTimeRow rows[] = {
        {"worse", 1, 10, 1, 5, {}, 1, 10, "Best Time : 01:10"},
        {"more seconds", 1, 10, 1, 20.5f, {"CarSeconds3"}, 1, 20.5f, "Best Time : 01:20"},
        {"more minutes", 1, 10, 2, 0, {"CarMinutes3", "CarSeconds3"}, 2, 0, "Best Time : 02:00"},
        {"equal", 1, 10, 1, 10, {}, 1, 10, "Best Time : 01:10"},
        {"first", std::nullopt, std::nullopt, 0, 42.25f, {"CarSeconds3"}, 0, 42.25f, "Best Time : 00:42"},
        {"first, nothing left", std::nullopt, std::nullopt, 0, 0, {}, 0, 0, "Best Time : 00:00"},
        {"first, whole minutes", std::nullopt, std::nullopt, 12, 7.5f, {"CarMinutes3", "CarSeconds3"}, 12, 7.5f,
         "Best Time : 12:07"},
    };
    for (const BestTimeRow& row : rows) {
        SCOPED_TRACE(row.name);
        LevelScene s;
        s.prefs->setInt("CarLevelID", 3);
        s.prefs->setInt("CarLevelNum", 9);
        if (row.storedMinutes) s.prefs->setFloat("CarMinutes3", *row.storedMinutes);
        if (row.storedSeconds) s.prefs->setFloat("CarSeconds3", *row.storedSeconds);
        s.manager->minutes = row.minutes;
        s.manager->seconds = row.seconds;
        std::vector<std::string> timeWrites;
        // Installed after the starting values are stored, so only writes made by the run are
        // recorded. The filter leaves out coins, stars and unlocks.
        s.prefs->setWriteHook([&](const std::string& k) {
            if (k.find("Minutes") != std::string::npos || k.find("Seconds") != std::string::npos)
                timeWrites.push_back(k);
        });
        s.frames(1);
        s.park(true);
        ASSERT_GT(framesUntilComplete(s), 0);
        EXPECT_EQ(timeWrites, row.writes);
        EXPECT_FLOAT_EQ(s.prefs->getFloat("CarMinutes3"), row.wantMinutes);
        EXPECT_FLOAT_EQ(s.prefs->getFloat("CarSeconds3"), row.wantSeconds);
        EXPECT_EQ(s.best->text(), row.bestText);
        // The hook refers to timeWrites, which is destroyed before the scene, so it is removed
        // while the vector still exists.
        s.prefs->setWriteHook(nullptr);
    }
}

// Both texts cut the seconds down to whole ones: 7.4 reads 07 and 9.99 reads 09, not 10. The best
// time comes from the store under the current level id, the current time from the manager's own
// fields. Neither needs a frame to have run.
TEST_F(Level, ResultTextsReadStoredAndCurrentTime) {
    prefs->setInt("CarLevelID", 5);
    prefs->setFloat("CarMinutes5", 1);
    prefs->setFloat("CarSeconds5", 7.4f);
    EXPECT_EQ(manager->ReadBestTime(), "Best Time : 01:07");
    manager->minutes = 0;
    manager->seconds = 9.99f;
    EXPECT_EQ(manager->ReadCurrentTIme(), "CurrentTime : 00:09");
    manager->minutes = 10;
    manager->seconds = 30;
    EXPECT_EQ(manager->ReadCurrentTIme(), "CurrentTime : 10:30");
}

TEST(LevelScoring, OnlyTheHighestUnlockedLevelUnlocksTheNext) {
    struct Row {
        VehicleType type;
        // The count grows only when it equals id + 1. With id 2, a count of 3 becomes 4, but 5
        // stays 5. Truck id 4 with a count of 4 stays as well, because 4 is not 4 + 1.
        int id, unlocked, want;
    } rows[] = {
        {VehicleType::Car, 2, 3, 4}, {VehicleType::Car, 2, 5, 5}, {VehicleType::Bus, 0, 1, 2},
        {VehicleType::Truck, 4, 4, 4}, {VehicleType::Truck, 3, 4, 5},
        // A damaged store at the limit: the count stays there instead of wrapping.
        {VehicleType::Car, kMaxInt - 1, kMaxInt, kMaxInt},
    };
    for (const Row& row : rows) {
        LevelScene s;
        const std::string cls = game::vehicleTypeName(row.type);
        SCOPED_TRACE(cls + " " + std::to_string(row.id));
        s.manager->vType = row.type;
        s.prefs->setInt(cls + "LevelID", row.id);
        s.prefs->setInt(cls + "LevelNum", row.unlocked);
        s.frames(1);
        s.park(true);
        ASSERT_GT(framesUntilComplete(s), 0);
        EXPECT_EQ(s.prefs->getInt(cls + "LevelNum"), row.want);
    }
}

TEST(LevelScoring, TheAwardIsHeldAtTheIntegerLimit) {
    struct Row {
        // The award is 100. A negative balance is simply added to, so -30 becomes 70. From the
        // limit less 150 the sum still fits, while from the limit less 50 it would overflow by 50
        // and is held at the limit.
        int before, after;
    } rows[] = {{0, 100}, {-30, 70}, {kMaxInt - 150, kMaxInt - 50}, {kMaxInt - 50, kMaxInt}, {kMaxInt, kMaxInt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        LevelScene s;
        s.prefs->setInt("Coins", row.before);
        s.frames(1);
        s.park(true);
        ASSERT_GT(framesUntilComplete(s), 0);
        EXPECT_EQ(s.prefs->getInt("Coins"), row.after);
    }
}

TEST_F(Level, CompletionAsksForAnInterstitial) {
    frames(3);  // the first interstitial has loaded
    int created = ads->counts.interstitialsCreated;
    park(true);
    ASSERT_GT(framesUntilComplete(*this), 0);
    EXPECT_EQ(ads->counts.interstitialsShown, 1);
    // Showing the loaded advert uses it up, and one more is created for the next time.
    EXPECT_EQ(ads->counts.interstitialsCreated, created + 1);
}

TEST_F(Level, WithoutAResultComponentTheAwardIsStillPaid) {
    // Removed before the first frame, so the manager has to pay the 100 coins itself and log that
    // the component was absent. The success pointer must not be used after this.
    world.destroy(&success->gameObject());
    prefs->setInt("Coins", 40);
    frames(1);
    park(true);
    ASSERT_GT(framesUntilComplete(*this), 0);
    EXPECT_EQ(prefs->getInt("Coins"), 140);
    EXPECT_TRUE(eng::Log::get().contains("no result component"));
    EXPECT_TRUE(finish->activeSelf());
}

TEST_F(Level, CompletingWithoutTheSeatBeltRecordsTheFullTime) {
    frames(1);
    park(true);
    ASSERT_GT(framesUntilComplete(*this), 0);
    // The countdown did not run without the belt, so its text was not written and the full 1:30
    // counts as the time left.
    EXPECT_EQ(clockText->text(), "");
    EXPECT_EQ(current->text(), "CurrentTime : 01:30");
    EXPECT_FLOAT_EQ(prefs->getFloat("CarMinutes0"), 1);
    EXPECT_FLOAT_EQ(prefs->getFloat("CarSeconds0"), 30);
}

TEST_F(Level, SeatBeltButtonStartsTheCountdownOnce) {
    frames(1);
    EXPECT_FALSE(manager->timeLimit);
    seatBelt->onClick.invoke();
    EXPECT_TRUE(manager->timeLimit);
    EXPECT_TRUE(clock->activeSelf());
    // Hidden by hand so the second press has something visible to do: the panel comes back while
    // timeLimit stays true and does not flip.
    clock->setActive(false);
    seatBelt->onClick.invoke();  // a second press changes nothing further
    EXPECT_TRUE(manager->timeLimit);
    EXPECT_TRUE(clock->activeSelf());
}

TEST(LevelCountdown, TextAfterRunningFrames) {
    struct Row {
        // A step takes 1/60 s. From 1:00 the first frame only borrows the minute, giving 0:59
        // without a new text, and the second leaves 58.98, shown as 00:58. From 1:00.01 the first
        // frame goes slightly below zero and shows 01:00, the second borrows the minute, and the
        // third shows 00:58.
        float minutes, seconds;
        int frames;
        const char* text;
    } rows[] = {
        {1, 0, 1, ""},        // the first frame only turns 1:00 into 0:59
        {1, 0, 2, "00:58"},
        {2, 7.3f, 1, "02:07"},
        {0, 10.01f, 1, "00:09"},
        {12, 0.5f, 1, "12:00"},
        {1, 0.01f, 1, "01:00"},  // just past zero within the minute still reads 00 seconds
        {1, 0.01f, 2, "01:00"},  // the minute rolls over without a new text
        {1, 0.01f, 3, "00:58"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.minutes) + ":" + std::to_string(row.seconds) + " x" + std::to_string(row.frames));
        LevelScene s;
        s.manager->minutes = row.minutes;
        s.manager->seconds = row.seconds;
        s.frames(1);
        // Pressed after the first frame, so the row's frame count covers only frames in which the
        // countdown runs.
        s.seatBelt->onClick.invoke();
        s.frames(row.frames);
        EXPECT_EQ(s.clockText->text(), row.text);
        EXPECT_FALSE(s.failed->activeSelf());
    }
}

TEST(LevelCountdown, ACompletionInTheFrameTheSecondsRunOutRecordsNoNegativePart) {
    // How many frames a parked run takes, then a countdown whose seconds cross zero in that frame.
    int took = 0;
    {
        // Measuring the length in a trial run keeps this test independent of how the 4 s happen to
        // round to frames.
        LevelScene dry;
        dry.frames(1);
        dry.park(true);
        took = framesUntilComplete(dry);
        ASSERT_GT(took, 0);
    }
    LevelScene s;
    s.manager->minutes = 1;
    // Half a frame less than the run takes. With 241 frames that is 240.5 / 60 s: after 240 steps
    // half a frame is left, and step 241 crosses zero. The half frame keeps rounding errors from
    // moving the crossing to a neighbouring frame.
    s.manager->seconds = (float(took) - 0.5f) * kDt;
    s.frames(1);
    s.seatBelt->onClick.invoke();
    s.park(true);
    // Completion must fall in the very frame found by the trial run, or the seconds would not
    // cross zero in it.
    ASSERT_EQ(framesUntilComplete(s), took);
    EXPECT_EQ(s.manager->seconds, 0);
    EXPECT_EQ(s.clockText->text(), "01:00");
    EXPECT_EQ(s.current->text(), "CurrentTime : 01:00");
    EXPECT_EQ(s.best->text(), "Best Time : 01:00");
    // Checked in the store too, since a negative remainder saved here would spoil later best-time
    // comparisons.
    EXPECT_EQ(s.prefs->getFloat("CarSeconds0"), 0);
    EXPECT_FLOAT_EQ(s.prefs->getFloat("CarMinutes0"), 1);
}

TEST_F(Level, CountdownReachingZeroFailsTheLevel) {
    manager->minutes = 0;
    // Three frames' worth of time. The four frames run after the button press leave one to spare
    // for rounding.
    manager->seconds = 0.05f;
    frames(3);  // the first interstitial has loaded
    seatBelt->onClick.invoke();
    frames(4);
    EXPECT_EQ(clockText->text(), "00:00");
    EXPECT_TRUE(failed->activeSelf());
    EXPECT_FALSE(drive->activeSelf());
    EXPECT_FALSE(confirm->activeSelf());
    // Running out of time switches the manager off but leaves it in place, so its fields can still
    // be read here. After a third hit, by contrast, the component itself is gone once the frame
    // ends.
    EXPECT_FALSE(manager->enabled());
    EXPECT_TRUE(body->isKinematic());
    EXPECT_EQ(manager->As->clip, lt::lostClip());
    EXPECT_TRUE(manager->As->isPlaying());
    EXPECT_TRUE(eng::Log::get().contains("adhere"));
    EXPECT_EQ(ads->counts.interstitialsShown, 1);
}

TEST_F(Level, CountdownStartingAtZeroFailsAtOnce) {
    manager->minutes = 0;
    manager->seconds = 0;
    frames(1);
    seatBelt->onClick.invoke();
    frames(1);
    EXPECT_EQ(clockText->text(), "00:00");
    // With no minute left to borrow, the countdown has to stop at 0:00 and must not go negative or
    // roll over to 59 seconds.
    EXPECT_EQ(manager->minutes, 0);
    EXPECT_EQ(manager->seconds, 0);
    EXPECT_TRUE(failed->activeSelf());
}

TEST_F(Level, ALevelFailedOnTimeCanNoLongerComplete) {
    manager->minutes = 0;
    // Two seconds run out halfway through the 4 s confirmation, so the level fails while a
    // completion is pending.
    manager->seconds = 2;
    prefs->setInt("Coins", 10);
    frames(1);
    park(true);
    seatBelt->onClick.invoke();
    frames(60 * 2 + 10);
    ASSERT_TRUE(failed->activeSelf());
    // Long enough for the pending completion to have come due. The vehicle is still parked, so
    // only the failure stops it, and the coins stay at 10.
    frames(60 * 5);
    EXPECT_FALSE(manager->FinisheD);
    EXPECT_FALSE(finish->activeSelf());
    EXPECT_EQ(prefs->getInt("Coins"), 10);
}

TEST_F(Level, PerFrameStepAllocatesNothingAndWritesNoStoreKey) {
    frames(2);
    seatBelt->onClick.invoke();
    int touched = 0;
    prefs->setWriteHook([&](const std::string&) { ++touched; });
    // Driving, parked and driving again, with the countdown running: the manager's own step.
    for (bool parked : {false, true, false, true}) {
        park(parked);
        // Calls the manager's step directly, which keeps the rest of the engine's frame out of the
        // count. This one step runs before counting, because changing to parked may allocate once.
        manager->update();  // the first parked step starts its one completion check
        support::counting = true;
        support::allocations = 0;
        for (int i = 0; i < 30; ++i) manager->update();
        // Switched off before the check, since gtest may allocate memory while reporting.
        support::counting = false;
        EXPECT_EQ(support::allocations, 0) << (parked ? "parked" : "driving");
    }
    EXPECT_EQ(touched, 0);
    prefs->setWriteHook(nullptr);
}

}  // namespace

namespace {

TEST(CompletionUnderKills, BestTimeStarsUnlockAndAwardAreOneGroup) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) /
                              ("completion_" + std::to_string(getpid()) + ".db")).string();
    const int writes = test_support::expectAllOrNothingUnderKills(
        path,
        [](eng::Prefs& p) {
            // Chosen so that a completion changes every stored part: there is no time yet against
            // 1:30 left, stars go from 1 to 3, the unlocked count from 3 to 4 and the coins from
            // 500 to 600.
            p.setInt("Coins", 500);
            p.setInt("CarLevelID", 2);
            p.setInt("CarLevelNum", 3);
            p.setInt("Stars2", 1);
        },
        [](const std::string& file, const auto& arm) {
            LevelScene s;
            // Replaces the in-memory store with one backed by the file, before the first frame, so
            // the run reads the seeded values and its writes reach the disk.
            s.prefs = s.world.addService(std::make_unique<eng::Prefs>(file));
            s.frames(1);
            s.park(true);
            // Stops about ten frames before completion. Arming the kill points only now keeps
            // earlier activity out of the count, so it covers the completion alone.
            s.frames(LevelScene::confirmFrames() - 10);
            arm(*s.prefs);
            framesUntilComplete(s);
        });
    // Minutes, seconds, stars, the unlocked level count and the coins.
    EXPECT_EQ(writes, 5);
}

}  // namespace
