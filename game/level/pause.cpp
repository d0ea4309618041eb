/*
 * Stops and restarts game time through the world's time scale, and measures elapsed game time for
 * a label. Pause() sets the scale to 0, and the three other buttons set it back to 1. The
 * stopwatch reads the same clock, so it stands still during a pause.
 */
#include "game/level/pause.h"

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/ads/ads_manager.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <cmath>
#include <cstdio>

namespace game {

void PauseMen::Pause() {
    requestInterstitial();
    if (PauseMenu) PauseMenu->setActive(true);
    if (AllScore) AllScore->setText("Total Score is :   " + std::to_string(prefsOf(world()).getInt(keys::kCoins)));
    world().time().timeScale = 0;
}

void PauseMen::Resume() {
    if (PauseMenu) PauseMenu->setActive(false);
    world().time().timeScale = 1;
}

void PauseMen::Retry() {
    if (LoadingText) LoadingText->setText("");
    if (PauseMenu) PauseMenu->setActive(false);
    // The scale belongs to the world, not to this panel, so it is restored before the load;
    // otherwise the new run could begin with time stopped.
    world().time().timeScale = 1;
    world().loadScene(world().activeSceneName());
}

void PauseMen::Exit() {
    world().time().timeScale = 1;
    if (LoadingText) LoadingText->setText("");
    world().loadScene(garageName);
}

// The qualified call is needed because this class has a float member named time that hides the
// inherited function.
void Timer::start() { starttime = eng::Component::time().time; }

void Timer::update() {
    timecount = eng::Component::time().time - starttime;
    // At 75.5 s this gives 1, 15 and 50, shown as "01 : 15 : 50". Minutes don't roll into hours,
    // and the fields are updated even without a label.
    minutes = int(std::floor(timecount / 60));
    seconds = int(std::floor(std::fmod(timecount, 60.f)));
    fraction = int(std::floor(std::fmod(timecount * 100, 100.f)));
    if (!timerLabel) return;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d : %02d : %02d", minutes, seconds, fraction);
    timerLabel->setText(buf);
}

void registerPause(eng::TypeRegistry& r) {
    r.add<PauseMen>("PauseMen", [](auto& t) {
        t.field("PauseMenu", &PauseMen::PauseMenu);
        t.field("LoadingText", &PauseMen::LoadingText);
        t.field("AllScore", &PauseMen::AllScore);
        t.field("garageName", &PauseMen::garageName);
        t.op("Pause", &PauseMen::Pause);
        t.op("Resume", &PauseMen::Resume);
        t.op("Retry", &PauseMen::Retry);
        t.op("Exit", &PauseMen::Exit);
    });
    r.add<Timer>("Timer", [](auto& t) {
        t.field("timerLabel", &Timer::timerLabel);
        t.field("timecount", &Timer::timecount);
        t.field("time", &Timer::time);
        t.field("starttime", &Timer::starttime);
        t.field("fraction", &Timer::fraction);
        t.field("minutes", &Timer::minutes);
        t.field("seconds", &Timer::seconds);
    });
}

}  // namespace game
