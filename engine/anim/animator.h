// A small animation component: named states with simple tracks (scale, rotation, colour pulses),
// bool parameters that switch states, and cross-fades. Enough for a pulsing seat-belt button and
// a gear lever's kick.
//
// A track pulses its property between `from` and `to` and back once per `period` (a smooth
// cosine ease), starting at `from`. Values are relative to the object's pose when the animator
// starts: "scale" multiplies the local scale, "rotation" adds Euler degrees on top of the local
// rotation, "position" adds to the local position; "color" sets the colour (RGBA) of the UI
// graphic on the object. A property that no state in play tracks is left alone, and after a
// state that moved it ends (or the animator is disabled) it is put back as it was.
// State time follows scaled game time times `speed`, so a paused game freezes the animation.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <map>
#include <string>
#include <vector>

namespace eng {

class TypeRegistry;

struct AnimTrack {
    std::string property;  ///< "scale", "rotation" (Euler), "position", "color"
    vec4 from{0}, to{0};   ///< xyz(w) values at the two ends
    float period = 1;      ///< seconds for from -> to -> from; 0: hold `to`
};

struct AnimState {
    std::string name;
    std::vector<AnimTrack> tracks;
};

/// Parameter-driven transition: while `parameter` equals `value`, go from `from` ("" any) to `to`.
/// `duration` is the blend in seconds.
struct AnimTransition {
    std::string from, to, parameter;
    bool value = true;
    float duration = 0.1f;
};

class Animator : public Component {
public:
    std::vector<AnimState> states;   ///< the first is the default
    std::vector<AnimTransition> transitions;
    float speed = 1;

    void setBool(const std::string& parameter, bool value);
    bool getBool(const std::string& parameter) const;
    /// Blend to a state over `normalizedDuration` of one period (0: at once). The period is the
    /// longest track period of the state being left (1 s when it has none). An unknown state is
    /// logged and ignored; the state already playing is left as it is.
    void crossFade(const std::string& state, float normalizedDuration);
    void play(const std::string& state) { crossFade(state, 0); }
    const std::string& currentState() const { return current_; }
    /// True while a cross-fade is still blending.
    bool inTransition() const { return fadeTime_ > 0 && fade_ < fadeTime_; }
    /// Seconds of (scaled, speed-multiplied) time spent in the current state.
    float stateTime() const { return stateTime_; }

    void start() override;
    void update() override;
    void onDisable() override;

private:
    enum Prop { Scale, Rotation, Position, Colour, PropCount };
    const AnimState* findState(const std::string& name) const;
    void fadeTo(const std::string& state, float seconds);
    void capture();
    void apply();
    void restore();
    bool sample(const AnimState* s, float t, int prop, vec4& out) const;

    std::map<std::string, bool> params_;
    std::string current_, previous_;
    float stateTime_ = 0, fade_ = 0, fadeTime_ = 0, previousTime_ = 0;
    vec3 baseScale_{1}, basePosition_{0};
    quat baseRotation_{1, 0, 0, 0};
    Color baseColor_{1};
    bool hasColor_ = false;
    bool captured_ = false;
    bool written_[PropCount]{};
};

/// Register "Animator" and its "AnimState", "AnimTrack", "AnimTransition" structs.
void registerAnimTypes(TypeRegistry& registry);

}  // namespace eng
