// The cockpit ritual before driving: start the engine, then fasten the seat belt. Until the belt
// is on, the working throttle and the steering controls stay hidden and a warning beep repeats.
// Also the small sound helpers: fades, a steady beep and a beep series that speeds up.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace eng {
class AudioSource;
namespace ui {
class Button;
}
}  // namespace eng

namespace game {

class Start_Stop_Engine_Sounds : public eng::Component {
public:
    eng::Ref<eng::GameObject> player;
    eng::Ref<eng::ui::Button> start_engine_btn;
    eng::Ref<eng::ui::Button> stop_engine_btn;
    eng::Ref<eng::ui::Button> wearseatbelt_btn;
    eng::Ref<eng::AudioSource> start_sound;
    eng::Ref<eng::AudioSource> delayed_sound;
    eng::Ref<eng::GameObject> help;
    eng::Ref<eng::GameObject> throttle_image;
    eng::Ref<eng::GameObject> throttle;
    eng::Ref<eng::GameObject> controls;
    eng::Ref<eng::AudioSource> beepsnd;

    void OnStart_Engine();
    void OnWear_SeatBelt();
    void OnStop_Engine();
    void SoundLoop();
    void assign();

    void start() override;

private:
    void showSeatBelt(bool on);
};

/// Fade routines; run them on whichever component wants them (they end with it).
struct AudioFadeScript {
    /// From silence up to full volume; takes about 5 x fadeTime.
    static eng::Routine FadeIn(eng::Ref<eng::AudioSource> source, float fadeTime);
    /// Down to silence, then stops the source and restores its volume; takes about fadeTime.
    static eng::Routine FadeOut(eng::Ref<eng::AudioSource> source, float fadeTime);
};

/// Plays the first audio source of its object every timeBetweenSounds seconds.
class beepsound : public eng::Component {
public:
    float timeBetweenSounds = 2;
    int timesToPlay = 20;

    void start() override;

private:
    eng::Routine beep();
};

/// A beep series whose gap shrinks by 0.85 each beep until it is under 0.05 s.
class audio : public eng::Component {
public:
    eng::Ref<eng::AudioSource> source;
    float gapToNext = 0;
    int safetyCounter = 0;

    void ExcitingCountdown();
    void PlayOneStep();

    void start() override;
};

void registerEngineStart(eng::TypeRegistry& r);

}  // namespace game
