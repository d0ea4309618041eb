/*
 * Checks the engine start sequence of the driving panel, two audio fades and two beep components
 * by stepping a world and watching what is shown and what plays. The sequence goes from engine
 * start to belt to engine stop; its handlers switch panel objects at once, while beeps and the
 * player search come later by timer. Fades are routines that need a component to run them. Beeps
 * are found by polling after a frame and stopping the source, so the next one shows up as a new
 * start.
 */
#include "engine/anim/animator.h"
#include "engine/ui/ui.h"
#include "game/vehicle/engine_start.h"
#include "vehicle_fixture.h"

#include <cmath>
#include <string>
#include <vector>

void vt::registerTypes(eng::TypeRegistry& r) { game::registerEngineStart(r); }

namespace {

using game::Start_Stop_Engine_Sounds;

// The driving panel as the sequence expects it at scene start.
class EngineStart : public vt::Fixture {
protected:
    void SetUp() override {
        auto* panel = world.createObject("Drive");
        auto button = [&](const char* name, bool active) {
            auto* go = world.createObject(name, panel);
            go->setActive(active);
            return go->addComponent<eng::ui::Button>();
        };
        auto object = [&](const char* name, bool active) {
            auto* go = world.createObject(name, panel);
            go->setActive(active);
            return go;
        };
        auto* startBtn = button("StartEngine", true);
        auto* stopBtn = button("StopEngine", false);
        auto* belt = button("SeatBelt", true);
        beltImage = belt->gameObject().addComponent<eng::ui::Image>();
        beltAnim = belt->gameObject().addComponent<eng::Animator>();
        // The belt's object stays active; it is hidden by disabling its image and animator, so
        // look() tests those two and not activeSelf().
        beltImage->setEnabled(false);
        beltAnim->setEnabled(false);

        seq = panel->addComponent<Start_Stop_Engine_Sounds>();
        seq->start_engine_btn = startBtn;
        seq->stop_engine_btn = stopBtn;
        seq->wearseatbelt_btn = belt;
        seq->start_sound = vt::source(object("StartSound", true));
        seq->delayed_sound = vt::source(object("DelayedSound", true));
        seq->beepsnd = vt::source(object("Beep", true));
        seq->help = object("Help", true);
        seq->throttle_image = object("ThrottleOff", true);
        seq->throttle = object("Throttle", false);
        seq->controls = object("Controls", false);
        world.createObject("Car")->setTag("Player");
        // First frame after the wiring: the sequence starts with its fields filled in, and its
        // one-second wait for the player begins.
        world.step(vt::kDt);
    }

    // Frames in which the beep started during the next `s` seconds (the beep is stopped again
    // after each, so two beeps in one frame count once).
    std::vector<int> beepFrames(float s) {
        std::vector<int> out;
        int n = int(s / vt::kDt + 0.5f);
        for (int i = 0; i < n; ++i) {
            world.step(vt::kDt);
            if (seq->beepsnd->isPlaying()) {
                out.push_back(i);
                seq->beepsnd->stop();
            }
        }
        return out;
    }

    struct Look {
        // look() fills this by position, so the order here, in look() and in the expected values
        // of the test must agree.
        bool startBtn, stopBtn, beltDrawn, help, throttleImage, throttle, controls;
        bool operator==(const Look&) const = default;
    };
    Look look() const {
        return {seq->start_engine_btn->gameObject().activeSelf(), seq->stop_engine_btn->gameObject().activeSelf(),
                beltImage->enabled() && beltAnim->enabled(), seq->help->activeSelf(),
                seq->throttle_image->activeSelf(), seq->throttle->activeSelf(), seq->controls->activeSelf()};
    }

    Start_Stop_Engine_Sounds* seq = nullptr;
    eng::ui::Image* beltImage = nullptr;
    eng::Animator* beltAnim = nullptr;
};

TEST_F(EngineStart, PanelStatesThroughTheSequence) {
    const Look engineOff{true, false, false, true, true, false, false};
    const Look beltOpen{false, true, true, true, true, false, false};
    const Look ready{false, true, false, false, false, true, true};
    // Unlike in engineOff, help stays hidden: fastening the belt put it away and stopping does not
    // bring it back.
    const Look stoppedAfterBelt{true, false, false, false, true, false, false};

    EXPECT_EQ(look(), engineOff);
    seq->OnStart_Engine();
    EXPECT_EQ(look(), beltOpen);
    EXPECT_TRUE(seq->start_sound->isPlaying());

    seq->delayed_sound->play();
    seq->OnWear_SeatBelt();
    EXPECT_EQ(look(), ready);
    EXPECT_FALSE(seq->start_sound->isPlaying());
    EXPECT_FALSE(seq->delayed_sound->isPlaying());

    seq->OnStop_Engine();
    EXPECT_EQ(look(), stoppedAfterBelt);
}

// 6.1 s holds the beeps at 2, 4 and 6 s. The second stretch of 6 s would hold about three more if
// the belt did not end the series.
TEST_F(EngineStart, BeepEveryTwoSecondsUntilTheBeltIsFastened) {
    seq->OnStart_Engine();
    auto beeps = beepFrames(6.1f);
    ASSERT_EQ(beeps.size(), 3u);
    EXPECT_NEAR(beeps[0] * vt::kDt, 2.0, 0.05);
    EXPECT_NEAR((beeps[2] - beeps[1]) * vt::kDt, 2.0, 0.05);
    seq->OnWear_SeatBelt();
    EXPECT_TRUE(beepFrames(6).empty());
}

// After 0.5 s neither the first beep nor the player search, due at 1 s, has happened. Fastening
// the belt cancels both, so player stays null through the next 5 s.
TEST_F(EngineStart, BeltBeforeTheFirstBeepCancelsItAndThePendingAssign) {
    seq->OnStart_Engine();
    seconds(0.5f);
    seq->OnWear_SeatBelt();
    EXPECT_TRUE(beepFrames(5).empty());
    EXPECT_FALSE(seq->player) << "assign was pending and is cancelled with the beeps";
}

TEST_F(EngineStart, AssignFindsThePlayerAfterOneSecond) {
    seconds(0.9f);
    EXPECT_FALSE(seq->player);
    seconds(0.2f);
    ASSERT_TRUE(seq->player);
    EXPECT_EQ(seq->player->tag(), "Player");
}

TEST_F(EngineStart, StartingTwiceDoublesTheBeepsAndStoppingKeepsThem) {
    seq->OnStart_Engine();
    seconds(1);
    seq->OnStart_Engine();
    seq->OnStop_Engine();
    // Two series one second apart: beeps at 2, 3, 4, 5 and 6 s after the first start, where one
    // series alone would give 2, 4 and 6.
    auto beeps = beepFrames(5.05f);
    EXPECT_EQ(beeps.size(), 5u);
}

// ---- fades -----------------------------------------------------------------------------------

class Fades : public vt::Fixture {
protected:
    void SetUp() override {
        host = world.createObject("Host")->addComponent<Start_Stop_Engine_Sounds>();
        src = vt::source(&host->gameObject());
        world.step(vt::kDt);
    }
    Start_Stop_Engine_Sounds* host = nullptr;
    eng::AudioSource* src = nullptr;
};

// The volume grows by 0.2 * dt / 0.5, which is 0.4 a second, so full volume takes 2.5 s: at 2.4 s
// it is about 0.96, at 2.6 s it has reached 1.
TEST_F(Fades, FadeInRisesFromSilenceOverFiveTimesTheFadeTime) {
    host->startRoutine(game::AudioFadeScript::FadeIn(src, 0.5f));
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->volume, 0.2f * vt::kDt / 0.5f, 1e-5);  // the first step runs at once
    seconds(2.4f);
    EXPECT_LT(src->volume, 1.f);
    seconds(0.2f);
    EXPECT_FLOAT_EQ(src->volume, 1.f);
}

TEST_F(Fades, FadeOutTakesTheFadeTimeThenStopsAndRestores) {
    src->volume = 0.8f;
    src->play();
    host->startRoutine(game::AudioFadeScript::FadeOut(src, 1));
    seconds(0.9f);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_GT(src->volume, 0.f);
    seconds(0.2f);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->volume, 0.8f);
}

TEST_F(Fades, FadeOutOfASilentSourceStopsAtOnce) {
    src->volume = 0;
    src->play();
    host->startRoutine(game::AudioFadeScript::FadeOut(src, 1));
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->volume, 0.f);
}

TEST_F(Fades, FadeInDuringAFadeOutBothActUntilTheFadeOutEnds) {
    src->volume = 0.8f;
    src->play();
    host->startRoutine(game::AudioFadeScript::FadeOut(src, 1));
    seconds(0.5f);
    // The fade-in begins from silence, so the volume drops from about 0.4 to one step, 0.0067.
    // From there the fade-out needs a frame or two; from 0.4, falling by a net 0.0067 a frame, it
    // would take about 60 frames and the 0.2 s below would be too short.
    host->startRoutine(game::AudioFadeScript::FadeIn(src, 0.5f));
    const float afterStart = src->volume;
    world.step(vt::kDt);
    // The fade-out takes 0.8/60 a frame and the fade-in gives back 0.2/30: the volume still falls.
    EXPECT_LT(src->volume, afterStart);
    seconds(0.2f);
    EXPECT_FALSE(src->isPlaying()) << "the fade-out reached silence and stopped the source";
    EXPECT_GE(src->volume, 0.8f) << "and put its start volume back";
    seconds(2);
    EXPECT_FLOAT_EQ(src->volume, 1.f) << "the fade-in runs on to full volume";
}

TEST_F(Fades, FadesFreezeWhileTimeIsStopped) {
    host->startRoutine(game::AudioFadeScript::FadeIn(src, 0.5f));
    float before = src->volume;
    // The first step has already run by now, so before is not zero; with a time scale of 0 the
    // later steps add nothing.
    world.time().timeScale = 0;
    seconds(1);
    EXPECT_FLOAT_EQ(src->volume, before);
}

// ---- beeps -----------------------------------------------------------------------------------

TEST_F(EngineStart, BeepSeriesPlaysTwentyFiveBeepsAndEndsAtCounterFive) {
    auto* go = world.createObject("Countdown");
    auto* a = go->addComponent<game::audio>();
    a->source = vt::source(go);
    int plays = 0;
    // The 25 gaps add up to about 13.9 s, so 20 s see the series through.
    for (int i = 0; i < 60 * 20; ++i) {
        world.step(vt::kDt);
        if (a->source->isPlaying()) {
            ++plays;
            a->source->stop();
        }
    }
    EXPECT_TRUE(eng::Log::get().contains("we're done...!"));
    EXPECT_EQ(a->safetyCounter, 5);
    // The gap starts at 2.5 and shrinks to 0.85 of itself per step. After 24 steps it is 0.0506,
    // after 25 it is 0.0430, under the 0.05 s limit that ends the series; the counter has by then
    // gone from 30 to 5.
    EXPECT_NEAR(a->gapToNext, 2.5 * std::pow(0.85, 25), 1e-4);
    std::vector<std::string> gaps;
    for (auto& l : eng::Log::get().lines())
        if (l.rfind("gap is now ", 0) == 0) gaps.push_back(l);
    ASSERT_EQ(gaps.size(), 25u);
    EXPECT_EQ(gaps.front(), "gap is now 2.1250");
    EXPECT_EQ(gaps.back(), "gap is now 0.0430");
    EXPECT_GE(plays, 20) << "the last gaps are shorter than a frame, so some beeps share one";
}

TEST_F(EngineStart, RestartingTheBeepSeriesInterleavesTwoSeries) {
    auto* go = world.createObject("Countdown");
    auto* a = go->addComponent<game::audio>();
    a->source = vt::source(go);
    auto count = [](const std::string& prefix) {
        size_t n = 0;
        for (auto& l : eng::Log::get().lines())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    };
    seconds(3);  // steps at 0 s and 2.125 s
    ASSERT_EQ(count("gap is now "), 2u);
    // The old chain is still waiting out its gap, due at about 3.9 s. The restart resets counter
    // and gap and takes its first step at once, so 30 becomes 29 and 2.5 becomes 2.125.
    a->ExcitingCountdown();
    EXPECT_EQ(a->safetyCounter, 29);
    EXPECT_EQ(eng::Log::get().lines().back(), "gap is now 2.1250");
    seconds(30);
    // Both chains share the gap and the counter: 25 steps after the restart bring the gap under
    // 0.05 s, and each chain then ends on its own.
    EXPECT_EQ(count("gap is now "), 2u + 25u);
    EXPECT_EQ(count("we're done...!"), 2u);
    EXPECT_EQ(a->safetyCounter, 5);
}

TEST_F(EngineStart, SteadyBeepFollowsItsInterval) {
    auto* go = world.createObject("Beeper");
    auto* src = vt::source(go);
    auto* b = go->addComponent<game::beepsound>();
    b->timeBetweenSounds = 0.5f;
    std::vector<int> at;
    for (int i = 0; i < 100; ++i) {
        world.step(vt::kDt);
        if (src->isPlaying()) {
            at.push_back(i);
            src->stop();
        }
    }
    // 100 frames, about 1.67 s, have room for three beeps 0.5 s apart; the 0.04 s allowed below is
    // a little over two frames.
    ASSERT_GE(at.size(), 3u);
    EXPECT_NEAR((at[1] - at[0]) * vt::kDt, 0.5, 0.04);
}

}  // namespace
