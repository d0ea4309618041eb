/*
 * Checks coroutine routines and calls delayed by name in a world that is stepped by hand, a
 * sixtieth of a second at a time. The component's routines write to a log as they pass each point,
 * and the tests compare that trace after a known number of steps, so nothing depends on the real
 * clock. A routine runs to its first wait inside startRoutine() and goes on from world.step().
 * Timed waits and delayed calls follow game time and stand still while timeScale is 0; waits for a
 * frame do not.
 */
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr float kDt = 1 / 60.f;

struct Waiter : eng::Component {
    std::vector<std::string> log;
    // Game time does not go below zero here, so -1 means that the wait has not ended yet.
    float resumedAt = -1;
    int pings = 0;

    eng::Routine waitFour() {
        log.push_back("began");
        co_await eng::waitSeconds(4);
        resumedAt = time().time;
        log.push_back("resumed");
    }
    eng::Routine child() {
        log.push_back("child");
        co_await eng::nextFrame();
        log.push_back("child done");
    }
    eng::Routine parent() {
        co_await child();
        log.push_back("parent after child");
    }
    // Ends without waiting, so a parent that awaits it must go on at once and not lose a frame.
    eng::Routine instantChild() { co_return; }
    eng::Routine parentOfInstant() {
        co_await instantChild();
        log.push_back("straight on");
    }
    eng::Routine endOfFrameThenNext() {
        co_await eng::endOfFrame();
        log.push_back("eof");
        co_await eng::nextFrame();
        log.push_back("next");
    }
    void ping() { ++pings; }
};

struct RoutinesTest : ::testing::Test {
    static void SetUpTestSuite() {
        // Delayed calls find their target by this registered name, not by the method itself.
        eng::TypeRegistry::global().add<Waiter>("Waiter", [](auto& t) { t.op("ping", &Waiter::ping); });
    }
    void SetUp() override { eng::Log::get().setEcho(false); }
    eng::World world;
    Waiter* w = world.createObject("w")->addComponent<Waiter>();
    void run(float seconds) {
        // Rounds to the nearest step: 0.45 s gives 27. Without the added half, a product a hair
        // below 27 would be cut to 26.
        for (int i = 0, n = int(seconds / kDt + 0.5f); i < n; ++i) world.step(kDt);
    }
};

TEST_F(RoutinesTest, WaitPausedByTimeScaleResumesFourGameSecondsAfterItBegan) {
    w->startRoutine(w->waitFour());
    EXPECT_EQ(w->log, (std::vector<std::string>{"began"})) << "the body runs at once up to its wait";
    // One second counts, the next ten pass with the clock stopped, and 2.9 more bring game time to
    // 3.9, still short of 4. The last 0.2 s crosses it. Unscaled time has by then reached about
    // 14.1 s.
    run(1);
    world.time().timeScale = 0;
    run(10);
    EXPECT_EQ(w->resumedAt, -1.f);
    world.time().timeScale = 1;
    run(2.9f);
    EXPECT_EQ(w->resumedAt, -1.f);
    run(0.2f);
    EXPECT_NEAR(w->resumedAt, 4.f, 2 * kDt);
    EXPECT_GT(world.time().unscaledTime, 14.f);
}

TEST_F(RoutinesTest, RoutineEndsWithItsComponentOrObjectActivation) {
    w->startRoutine(w->waitFour());
    w->gameObject().setActive(false);
    w->gameObject().setActive(true);
    // Five seconds is longer than the wait of four, so a routine that had survived would have
    // resumed. Switching the object on again does not bring it back.
    run(5);
    EXPECT_EQ(w->resumedAt, -1.f) << "deactivating the object ends its routines";

    w->startRoutine(w->waitFour());
    w->setEnabled(false);
    run(5);
    EXPECT_GT(w->resumedAt, 0.f) << "disabling only the component keeps them";

    auto* other = world.createObject("o")->addComponent<Waiter>();
    other->startRoutine(other->waitFour());
    world.destroy(&other->gameObject());
    run(5);
    // Counts the whole world: the routine on w has finished by now and the one on the destroyed
    // object must be gone.
    EXPECT_EQ(world.routineCount(), 0u);
}

// An object hidden right after it starts (a guide shown later on request) still finishes its
// start-up once shown; a routine begun elsewhere still ends with the deactivation.
struct StartUp : eng::Component {
    bool ready = false, childDone = false;
    eng::Routine later() {
        co_await eng::nextFrame();
        childDone = true;
    }
    eng::Routine startUp() {
        co_await eng::waitSeconds(0.5f);
        co_await later();
        ready = true;
    }
    // Being started from within start() is what puts this routine under the pausing rule.
    void start() override { startRoutine(startUp()); }
};

TEST_F(RoutinesTest, StartUpRoutinePausesWhileItsObjectIsInactive) {
    auto* s = world.createObject("s")->addComponent<StartUp>();
    run(0.25f);
    s->gameObject().setActive(false);
    run(2);
    EXPECT_FALSE(s->ready);
    s->gameObject().setActive(true);
    // About 0.25 s of the 0.5 s wait was used before the pause, so this brings it to 0.45. The
    // next 0.15 s passes the end and leaves frames for the child's own wait.
    run(0.2f);
    EXPECT_FALSE(s->ready) << "the wait goes on with what was left of it, not from its start";
    run(0.15f);
    EXPECT_TRUE(s->childDone);
    EXPECT_TRUE(s->ready);
    EXPECT_EQ(world.routineCount(), 0u);

    // Paused in the child's wait, then ended by the object's destruction.
    auto* t = world.createObject("t")->addComponent<StartUp>();
    run(0.5f);
    t->gameObject().setActive(false);
    // A paused routine has to go with its object too, or it would stay in the count for good.
    world.destroy(&t->gameObject());
    run(0.1f);
    EXPECT_EQ(world.routineCount(), 0u);
}

TEST_F(RoutinesTest, StopAllRoutinesEndsThemEarly) {
    w->startRoutine(w->waitFour());
    w->stopAllRoutines();
    run(5);
    EXPECT_EQ(w->log, (std::vector<std::string>{"began"}));
}

TEST_F(RoutinesTest, AwaitingAChildWaitsForItsEnd) {
    w->startRoutine(w->parent());
    EXPECT_EQ(w->log, (std::vector<std::string>{"child"}));
    // Two steps are enough for the child's one-frame wait to end and for the parent to go on after
    // it.
    world.step(kDt);
    world.step(kDt);
    EXPECT_EQ(w->log, (std::vector<std::string>{"child", "child done", "parent after child"}));

    w->log.clear();
    w->startRoutine(w->parentOfInstant());
    EXPECT_EQ(w->log, (std::vector<std::string>{"straight on"}));
}

TEST_F(RoutinesTest, EndOfFrameAndNextFrameRunThroughAPause) {
    world.time().timeScale = 0;
    w->startRoutine(w->endOfFrameThenNext());
    world.step(kDt);
    // The end of the frame belongs to the step under way, so the first step gives "eof" and the
    // wait for the next frame takes a second one.
    EXPECT_EQ(w->log, (std::vector<std::string>{"eof"}));
    world.step(kDt);
    EXPECT_EQ(w->log, (std::vector<std::string>{"eof", "next"}));
}

TEST_F(RoutinesTest, InvokesFollowGameTimeAndCancel) {
    w->invoke("ping", 0.5f);
    run(0.45f);
    EXPECT_EQ(w->pings, 0);
    run(0.1f);
    EXPECT_EQ(w->pings, 1);

    // With no delay, the first call is already due and fires although the clock stands still. The
    // period of 1 s then counts in game time.
    w->invokeRepeating("ping", 0, 1);
    world.time().timeScale = 0;
    run(5);
    EXPECT_EQ(w->pings, 2) << "what is already due fires; a stopped clock fires nothing more";
    world.time().timeScale = 1;
    run(2.05f);
    EXPECT_EQ(w->pings, 4);  // then at 1 and 2 s of game time after it began
    EXPECT_TRUE(w->isInvoking("ping"));
    w->cancelInvoke();
    // Left running, the repeat would have added two more calls in this time.
    run(2);
    EXPECT_EQ(w->pings, 4);
    EXPECT_FALSE(w->isInvoking("ping"));
}

TEST_F(RoutinesTest, InvokeOfAnUnknownOperationIsLoggedAndIgnored) {
    w->invoke("nothing", 0);
    run(0.1f);
    EXPECT_TRUE(eng::Log::get().contains("has no operation \"nothing\""));
}

}  // namespace
