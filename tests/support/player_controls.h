// The player's own controls in a benchmark or a test, worked through the scenario lines (the same
// clicks and presses a script makes), so a measured run drives as a player does.
#pragma once

#include "engine/automation/scenario.h"

#include <string>
#include <vector>

namespace support {

/// Runs one scenario line; the error it gives, or "" when it worked.
inline std::string command(eng::automation::Runner& runner, const std::string& name, std::vector<std::string> args) {
    const eng::automation::Command* c = eng::automation::findCommand(name);
    if (!c) return "no scenario command \"" + name + "\" in this build";
    return c->run(runner, args);
}

/// Starts the engine, fastens the belt and holds the throttle and right arrow from the driving
/// panel: the vehicle drives a circle, so its surroundings keep changing.
inline std::string driveInCircles(eng::automation::Runner& runner) {
    std::string error = command(runner, "click", {"Canvas/Drive/StartEngine"});
    if (error.empty()) error = command(runner, "click", {"Canvas/Drive/SeatBelt"});
    if (error.empty()) error = command(runner, "press", {"Canvas/Drive/Throttle"});
    if (error.empty()) error = command(runner, "press", {"Canvas/Drive/Controls/Arrows/Right"});
    return error;
}

}  // namespace support
