// The pause screen (stops game time, shows the coin balance, offers resume, retry and exit) and
// a stopwatch that shows the game time since its object started.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <string>

namespace eng::ui {
class Text;
}

namespace game {

class PauseMen : public eng::Component {
public:
    eng::Ref<eng::GameObject> PauseMenu;
    eng::Ref<eng::ui::Text> LoadingText;
    eng::Ref<eng::ui::Text> AllScore;
    std::string garageName = "Garage Bus";

    /// Interstitial request, pause panel with the coin balance, and game time stopped.
    void Pause();
    void Resume();
    /// Time runs again, then the same level loads afresh.
    void Retry();
    /// Time runs again, then the scene named `garageName` loads.
    void Exit();
};

class Timer : public eng::Component {
public:
    eng::Ref<eng::ui::Text> timerLabel;
    float timecount = 0;  ///< seconds since the stopwatch started
    float time = 0;       ///< kept for scenes that set it; the stopwatch does not use it
    float starttime = 0;
    int fraction = 0;     ///< hundredths, 0 to 99
    int minutes = 0;
    int seconds = 0;      ///< 0 to 59

    void start() override;
    void update() override;
};

void registerPause(eng::TypeRegistry& r);

}  // namespace game
