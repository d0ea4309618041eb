/*
 * Plays named states by sampling their tracks each update and writing the result on top of a
 * captured base pose. Each update first lets a matching transition start a fade, then advances the
 * state clocks, then applies the blend of the previous and current states. The base pose is
 * captured at the first apply after enabling, and `written_` remembers which properties were
 * changed so that they can be put back. Disabling restores those and drops the capture.
 */
#include "engine/anim/animator.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/core/type_registry.h"
#include "engine/ui/ui.h"

#include <cmath>

namespace eng {

namespace {

// The order must match the Prop enum, since sample compares an index into this table with a Prop
// value.
constexpr const char* kPropNames[] = {"scale", "rotation", "position", "color"};

int propIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kPropNames[i]) return i;
    return -1;
}

// Falls back to 1 second for a null state, one without tracks, or one whose tracks all have period
// 0.
float statePeriod(const AnimState* s) {
    float p = 0;
    if (s)
        for (auto& t : s->tracks) p = std::max(p, t.period);
    return p > 0 ? p : 1.f;
}

}  // namespace

const AnimState* Animator::findState(const std::string& name) const {
    for (auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

void Animator::setBool(const std::string& parameter, bool value) { params_[parameter] = value; }

// A parameter that was never set reads as false, so a transition waiting for false can fire
// without any setBool.
bool Animator::getBool(const std::string& parameter) const {
    auto it = params_.find(parameter);
    return it != params_.end() && it->second;
}

void Animator::crossFade(const std::string& state, float normalizedDuration) {
    if (!findState(state)) {
        logLine("Animator on \"" + gameObject().path() + "\" has no state \"" + state + "\"");
        return;
    }
    if (current_.empty()) {  // before start: simply begin there
        current_ = state;
        stateTime_ = 0;
        return;
    }
    // Leaving a state with track periods of 0.5 and 2 seconds at a normalizedDuration of 0.25
    // gives a fade of 0.25 * 2 = 0.5 seconds. Negative durations become 0, an immediate switch.
    fadeTo(state, std::max(0.f, normalizedDuration) * statePeriod(findState(current_)));
}

void Animator::fadeTo(const std::string& state, float seconds) {
    // Asking for the state already playing does not restart its clock.
    if (state == current_) return;
    if (seconds > 0) {
        previous_ = current_;
        // The state being left keeps its own clock, so its motion runs on during the fade instead
        // of freezing.
        previousTime_ = stateTime_;
        fade_ = 0;
        fadeTime_ = seconds;
    } else {
        previous_.clear();
        fade_ = fadeTime_ = 0;
    }
    current_ = state;
    stateTime_ = 0;
}

void Animator::start() {
    // A state chosen by crossFade before start is kept.
    if (current_.empty() && !states.empty()) current_ = states.front().name;
    for (auto& s : states)
        for (auto& t : s.tracks)
            if (propIndex(t.property) < 0)
                logLine("Animator on \"" + gameObject().path() + "\": state \"" + s.name +
                        "\" has a track of an unknown property \"" + t.property + "\"");
}

void Animator::update() {
    // The first match in list order wins, and at most one transition starts per update. Because
    // `to` must differ from the current state, a parameter that stays set does not restart the
    // fade every frame.
    for (auto& t : transitions) {
        if ((t.from.empty() || t.from == current_) && t.to != current_ && getBool(t.parameter) == t.value &&
            findState(t.to)) {
            fadeTo(t.to, t.duration);
            break;
        }
    }
    float dt = time().deltaTime * speed;
    stateTime_ += dt;
    if (!previous_.empty()) {
        previousTime_ += dt;
        fade_ += dt;
        // With previous_ cleared, apply below already shows the new state alone in this same
        // frame.
        if (fade_ >= fadeTime_) {
            previous_.clear();
            fade_ = fadeTime_ = 0;
        }
    }
    apply();
}

void Animator::onDisable() {
    restore();
    captured_ = false;  // take the pose afresh when enabled again
}

void Animator::capture() {
    Transform& t = transform();
    baseScale_ = t.localScale();
    basePosition_ = t.localPosition();
    baseRotation_ = t.localRotation();
    auto* g = gameObject().getComponent<ui::Graphic>();
    hasColor_ = g != nullptr;
    if (g) baseColor_ = g->color;
    captured_ = true;
}

bool Animator::sample(const AnimState* s, float t, int prop, vec4& out) const {
    if (!s) return false;
    for (auto& tr : s->tracks) {
        if (propIndex(tr.property) != prop) continue;
        if (tr.period <= 0) {
            out = tr.to;
        } else {
            // With period 2, time 0.5 gives phase 0.25 and w 0.5, time 1 gives w 1 (`to`), and
            // time 2 is back at w 0 (`from`). The cosine is even, so negative time from a negative
            // speed follows the same curve.
            float phase = float(std::fmod(double(t), double(tr.period)) / tr.period);
            float w = 0.5f - 0.5f * std::cos(2.f * 3.14159265358979f * phase);
            out = glm::mix(tr.from, tr.to, w);
        }
        return true;
    }
    return false;
}

void Animator::apply() {
    if (!captured_) capture();
    const AnimState* cur = findState(current_);
    const AnimState* prev = previous_.empty() ? nullptr : findState(previous_);
    float w = prev && fadeTime_ > 0 ? mathf::clamp01(fade_ / fadeTime_) : 1.f;
    Transform& tf = transform();
    for (int p = 0; p < PropCount; ++p) {
        if (p == Colour && !hasColor_) continue;
        // The value that leaves the base pose as it is. It stands in for a side of the fade that
        // has no track: halfway from a scale of 1.2 to a state without a scale track gives 1.1.
        vec4 identity = p == Scale ? vec4(1) : p == Colour ? vec4(baseColor_) : vec4(0);
        vec4 a = identity, b = identity;
        bool hb = sample(cur, stateTime_, p, b);
        bool ha = prev && sample(prev, previousTime_, p, a);
        if (!ha && !hb) {
            if (written_[p]) {
                a = identity;
                hb = true;  // one last write puts the property back
                b = identity;
                written_[p] = false;
            } else {
                continue;
            }
        } else {
            written_[p] = true;
        }
        vec4 v = prev ? glm::mix(a, b, w) : b;
        // Each write starts from the captured base and not from the current value, so offsets do
        // not pile up from frame to frame.
        switch (p) {
            case Scale: tf.setLocalScale(baseScale_ * vec3(v)); break;
            case Rotation: tf.setLocalRotation(baseRotation_ * eulerToQuat(vec3(v))); break;
            case Position: tf.setLocalPosition(basePosition_ + vec3(v)); break;
            case Colour:
                if (auto* g = gameObject().getComponent<ui::Graphic>()) g->color = v;
                break;
        }
    }
}

void Animator::restore() {
    if (!captured_) return;
    Transform& tf = transform();
    // Only properties the animator wrote are put back; changes made elsewhere to the others are
    // kept.
    if (written_[Scale]) tf.setLocalScale(baseScale_);
    if (written_[Rotation]) tf.setLocalRotation(baseRotation_);
    if (written_[Position]) tf.setLocalPosition(basePosition_);
    if (written_[Colour])
        if (auto* g = gameObject().getComponent<ui::Graphic>()) g->color = baseColor_;
    for (bool& w : written_) w = false;
}

void registerAnimTypes(TypeRegistry& r) {
    r.addStruct<AnimTrack>("AnimTrack", [](StructBuilder<AnimTrack>& s) {
        s.field("property", &AnimTrack::property);
        s.field("from", &AnimTrack::from);
        s.field("to", &AnimTrack::to);
        s.field("period", &AnimTrack::period);
    });
    r.addStruct<AnimState>("AnimState", [](StructBuilder<AnimState>& s) {
        s.field("name", &AnimState::name);
        s.field("tracks", &AnimState::tracks);
    });
    r.addStruct<AnimTransition>("AnimTransition", [](StructBuilder<AnimTransition>& s) {
        s.field("from", &AnimTransition::from);
        s.field("to", &AnimTransition::to);
        s.field("parameter", &AnimTransition::parameter);
        s.field("value", &AnimTransition::value);
        s.field("duration", &AnimTransition::duration);
    });
    // Only the authored data is registered; the parameters, clocks and captured pose stay private
    // to the running component.
    r.add<Animator>("Animator", [](TypeBuilder<Animator>& t) {
        t.field("states", &Animator::states);
        t.field("transitions", &Animator::transitions);
        t.field("speed", &Animator::speed);
        t.op("Play", &Animator::play);
    });
}

}  // namespace eng
