/*
 * Runs the button sequence that starts the engine and fastens the belt, plus three small sound
 * helpers. OnStart_Engine brings up the belt button and sets SoundLoop repeating, and
 * OnWear_SeatBelt ends the repeat and uncovers the throttle and controls. Scene references are
 * tested before use, so an unset one skips its step and the rest still run. The fades are routines
 * that advance once per frame, while beepsound and audio time themselves by a waiting loop and by
 * a delayed call to the same method.
 */
#include "game/vehicle/engine_start.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

#include <cstdio>

namespace game {

namespace {
void show(const eng::Ref<eng::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}
template <class C>
void showButton(const eng::Ref<C>& c, bool on) {
    if (c) c->gameObject().setActive(on);
}
void stop(const eng::Ref<eng::AudioSource>& s) {
    if (s) s->stop();
}
}  // namespace

void Start_Stop_Engine_Sounds::start() { invoke("assign", 1); }

// Switches the button's Animator and picture on or off while its object stays active. Either
// component may be absent.
void Start_Stop_Engine_Sounds::showSeatBelt(bool on) {
    if (!wearseatbelt_btn) return;
    auto& go = wearseatbelt_btn->gameObject();
    if (auto* a = go.getComponent<eng::Animator>()) a->setEnabled(on);
    // The button's own picture: an Image, or a Text when the button is a word.
    if (auto* g = go.getComponent<eng::ui::Graphic>()) g->setEnabled(on);
}

// Leaves throttle and controls alone: they appear only once OnWear_SeatBelt runs.
void Start_Stop_Engine_Sounds::OnStart_Engine() {
    if (start_sound) start_sound->play();
    showButton(start_engine_btn, false);
    showButton(stop_engine_btn, true);
    showSeatBelt(true);
    invokeRepeating("SoundLoop", 2, 2);
}

void Start_Stop_Engine_Sounds::OnWear_SeatBelt() {
    showSeatBelt(false);
    show(help, false);
    show(throttle_image, false);
    show(throttle, true);
    show(controls, true);
    stop(start_sound);
    stop(delayed_sound);
    // Ends the SoundLoop repeat begun in OnStart_Engine, which would otherwise go on beeping with
    // the belt fastened.
    cancelInvoke();
}

void Start_Stop_Engine_Sounds::OnStop_Engine() {
    stop(start_sound);
    showButton(start_engine_btn, true);
    showButton(stop_engine_btn, false);
    show(throttle_image, true);
    show(throttle, false);
    show(controls, false);
    stop(delayed_sound);
}

void Start_Stop_Engine_Sounds::SoundLoop() {
    if (beepsnd) beepsnd->play();
}

void Start_Stop_Engine_Sounds::assign() { player = world().findWithTag("Player"); }

// ---- fades -----------------------------------------------------------------------------------

eng::Routine AudioFadeScript::FadeIn(eng::Ref<eng::AudioSource> source, float fadeTime) {
    // Volume gained per second when fadeTime is 1. With fadeTime 2 it gains 0.1 per second and
    // needs 10 seconds, so fadeTime is a scale here and not the length. It must be above zero.
    const float rate = 0.2f;
    if (!source) co_return;
    // Silenced before play, so that no frame is heard at the old volume.
    source->volume = 0;
    source->play();
    // The reference is resolved again after each wait, because the source may be destroyed between
    // frames; the routine then simply ends.
    while (auto* s = source.get()) {
        if (s->volume < 1) {
            s->volume += rate * s->world().time().deltaTime / fadeTime;
            co_await eng::nextFrame();
        } else {
            // The last step can overshoot 1, so the volume is set exactly.
            s->volume = 1;
            break;
        }
    }
}

eng::Routine AudioFadeScript::FadeOut(eng::Ref<eng::AudioSource> source, float fadeTime) {
    if (!source) co_return;
    const float startVolume = source->volume;
    while (auto* s = source.get()) {
        if (s->volume > 0) {
            // Steps are a share of the starting volume, so loud and quiet sources take equally
            // long. From 0.8 with fadeTime 2, a frame of 0.5 s takes off 0.2, and four such frames
            // reach silence.
            s->volume -= startVolume * s->world().time().deltaTime / fadeTime;
            co_await eng::nextFrame();
        } else {
            s->stop();
            // Restored only after the stop, so the old level is not heard but the next play has
            // it.
            s->volume = startVolume;
            break;
        }
    }
}

// ---- beeps -----------------------------------------------------------------------------------

void beepsound::start() { startRoutine(beep()); }

eng::Routine beepsound::beep() {
    for (;;) {
        // Waiting comes first, so the first beep sounds one full interval after the start.
        co_await eng::waitSeconds(timeBetweenSounds);
        if (auto* s = gameObject().getComponent<eng::AudioSource>()) s->play();
    }
}

void audio::start() { ExcitingCountdown(); }

void audio::ExcitingCountdown() {
    gapToNext = 2.5f;
    safetyCounter = 30;
    PlayOneStep();
}

void audio::PlayOneStep() {
    // From 2.5 the gap is about 0.0506 after 24 beeps and 0.043 after 25, so the 26th call ends
    // the series. The counter, starting at 30, is a second limit that this series does not reach.
    if (gapToNext < 0.05f || safetyCounter < 0) {
        eng::logLine("we're done...!");
        return;
    }
    if (source) source->play();
    --safetyCounter;
    gapToNext *= 0.85f;
    char buf[48];
    std::snprintf(buf, sizeof buf, "gap is now %.4f", gapToNext);
    eng::logLine(buf);
    // The gap has already shrunk here, so the first wait is 2.125 s and not 2.5 s.
    invoke("PlayOneStep", gapToNext);
}

// ---- registration ----------------------------------------------------------------------------

void registerEngineStart(eng::TypeRegistry& r) {
    r.add<Start_Stop_Engine_Sounds>("Start_Stop_Engine_Sounds", [](auto& t) {
        t.field("player", &Start_Stop_Engine_Sounds::player);
        t.field("start_engine_btn", &Start_Stop_Engine_Sounds::start_engine_btn);
        t.field("stop_engine_btn", &Start_Stop_Engine_Sounds::stop_engine_btn);
        t.field("wearseatbelt_btn", &Start_Stop_Engine_Sounds::wearseatbelt_btn);
        t.field("start_sound", &Start_Stop_Engine_Sounds::start_sound);
        t.field("delayed_sound", &Start_Stop_Engine_Sounds::delayed_sound);
        t.field("help", &Start_Stop_Engine_Sounds::help);
        t.field("throttle_image", &Start_Stop_Engine_Sounds::throttle_image);
        t.field("throttle", &Start_Stop_Engine_Sounds::throttle);
        t.field("controls", &Start_Stop_Engine_Sounds::controls);
        t.field("beepsnd", &Start_Stop_Engine_Sounds::beepsnd);
        // The delayed calls above find SoundLoop, assign and PlayOneStep by these strings, so a
        // rename has to change both places.
        t.op("OnStart_Engine", &Start_Stop_Engine_Sounds::OnStart_Engine);
        t.op("OnWear_SeatBelt", &Start_Stop_Engine_Sounds::OnWear_SeatBelt);
        t.op("OnStop_Engine", &Start_Stop_Engine_Sounds::OnStop_Engine);
        t.op("SoundLoop", &Start_Stop_Engine_Sounds::SoundLoop);
        t.op("assign", &Start_Stop_Engine_Sounds::assign);
    });
    r.add<beepsound>("beepsound", [](auto& t) {
        t.field("timeBetweenSounds", &beepsound::timeBetweenSounds);
        t.field("timesToPlay", &beepsound::timesToPlay);
    });
    r.add<audio>("audio", [](auto& t) {
        t.field("source", &audio::source);
        t.field("gapToNext", &audio::gapToNext);
        t.field("safetyCounter", &audio::safetyCounter);
        t.op("ExcitingCountdown", &audio::ExcitingCountdown);
        t.op("PlayOneStep", &audio::PlayOneStep);
    });
}

}  // namespace game
