// A small animation component: named states with simple tracks (scale, rotation, colour pulses),
// bool parameters that switch states, and cross-fades. Enough for a pulsing seat-belt button and
// a gear lever's kick.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <map>
#include <string>
#include <vector>

namespace eng {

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
    /// Blend to a state over `normalizedDuration` of one period (0: at once).
    void crossFade(const std::string& state, float normalizedDuration);
    void play(const std::string& state) { crossFade(state, 0); }
    const std::string& currentState() const { return current_; }

    void start() override;
    void update() override;

private:
    std::map<std::string, bool> params_;
    std::string current_, previous_;
    float stateTime_ = 0, fade_ = 0, fadeTime_ = 0;
    vec3 baseScale_{1}, basePosition_{0};
    quat baseRotation_{1, 0, 0, 0};
    bool captured_ = false;
};

}  // namespace eng
