/*
 * Checks the pause menu and the stopwatch by calling their methods and stepping the world. Pausing
 * works through the world's time scale: at 0, frames still run but the countdown and the parking
 * confirmation stand still, and Resume, Retry and Exit must each bring it back to 1. The same
 * calls also touch the saved coins, the interstitial counts and the active scene, which the tests
 * read back.
 */
#include "level_fixture.h"

#include "game/level/pause.h"

namespace {

using lt::Bare;
using lt::Level;

// The panel starts inactive, so an active panel in a test can be put down to Pause().
struct Paused : Level {
    Paused() {
        panel = object("Paused", nullptr, false);
        score = text("Score", panel);
        loading = text("Loading", panel);
        pause = object("Pause")->addComponent<game::PauseMen>();
        pause->PauseMenu = panel;
        pause->AllScore = score;
        pause->LoadingText = loading;
    }
    eng::GameObject* panel;
    eng::ui::Text* score;
    eng::ui::Text* loading;
    game::PauseMen* pause;
};

TEST_F(Paused, PauseShowsTheBalanceAndFreezesCountdownAndConfirmation) {
    prefs->setInt("Coins", 250);
    frames(3);  // the first interstitial has loaded
    // Starts the countdown, so that both clocks are running when the pause comes.
    seatBelt->onClick.invoke();
    park(true);
    frames(120);  // 2 s of confirmation and countdown
    const std::string clockBefore = clockText->text();
    const std::string countBefore = count->text();

    pause->Pause();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(score->text(), "Total Score is :   250");
    EXPECT_EQ(world.time().timeScale, 0);
    EXPECT_EQ(ads->counts.interstitialsShown, 1);

    // Ten seconds' worth of frames, far more than the confirmation needs if it were not frozen.
    frames(600);
    EXPECT_EQ(clockText->text(), clockBefore);
    EXPECT_EQ(count->text(), countBefore);
    EXPECT_FALSE(manager->FinisheD);

    pause->Resume();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(world.time().timeScale, 1);
    // The confirmation goes on from where it stood: 120 + 110 = 230 frames is just short of 4 s at
    // 60 frames a second, and 15 more make 245, just past it.
    frames(110);
    EXPECT_FALSE(manager->FinisheD);
    frames(15);
    EXPECT_TRUE(manager->FinisheD);
}

// No frame runs between the calls, so nothing can finish loading before the second Pause().
TEST_F(Paused, SecondPauseFindsTheNextInterstitialStillLoading) {
    frames(3);
    pause->Pause();
    pause->Resume();
    pause->Pause();
    EXPECT_EQ(ads->counts.interstitialsShown, 1);
    EXPECT_EQ(ads->counts.interstitialsCreated, 3);
}

TEST_F(Paused, RetryAndExitLeaveAtTimeScaleOne) {
    struct Row {
        void (game::PauseMen::*op)();
        const char* scene;
        bool reload;
    } rows[] = {{&game::PauseMen::Retry, "Level", true}, {&game::PauseMen::Exit, "Garage Bus", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scene);
        world.loadSceneNow("Level");
        auto* p = object("Pause")->addComponent<game::PauseMen>();
        eng::GameObject* menu = object("Paused");
        auto* status = text("Loading", menu);
        status->setText("Loading");
        p->PauseMenu = menu;
        p->LoadingText = status;
        frames(1);
        p->Pause();
        // Read after the row's own load of "Level", so the difference counts just what the button
        // caused.
        int builds = levelBuilds;
        (p->*row.op)();
        // Time scale and text are checked before the next frame, after which the scene has
        // changed.
        EXPECT_EQ(world.time().timeScale, 1);
        EXPECT_EQ(status->text(), "");
        frames(1);
        EXPECT_EQ(world.activeSceneName(), row.scene);
        EXPECT_EQ(levelBuilds, builds + (row.reload ? 1 : 0));
    }
}

// 65.5 s is 1 minute, 5 seconds and 50 hundredths. It takes 65.5 * 64 = 4192 steps, and as 1/64 is
// a power of two the sum has no rounding error that could turn 50 into 49.
TEST_F(Bare, StopwatchShowsMinutesSecondsAndHundredths) {
    auto* label = text("Label");
    auto* timer = object("Stopwatch")->addComponent<game::Timer>();
    timer->timerLabel = label;
    // 1/64 s frames add up exactly, so 65.5 s is a whole number of frames.
    const float dt = 1 / 64.f;
    world.step(dt);  // the stopwatch starts in this frame
    for (int i = 0; i < int(65.5f / dt); ++i) world.step(dt);
    EXPECT_EQ(label->text(), "01 : 05 : 50");
    EXPECT_EQ(timer->minutes, 1);
    EXPECT_EQ(timer->seconds, 5);
    EXPECT_EQ(timer->fraction, 50);
}

}  // namespace
