// The player's full-screen switch: F11 in every scene and a toggle on the settings screen, saved
// under "FullScreen" and applied when the game starts (`--fullscreen` also starts full screen).
#pragma once

#include "engine/core/world.h"

namespace game {

class FullScreenSwitch : public eng::System {
public:
    FullScreenSwitch() { order = 150; }  // after the input system has read the frame's keys
    void frameBegin(eng::World& world) override;
    /// Switch, save, and report the state now in force (false where there is no platform).
    static bool set(eng::World& world, bool on);
};

/// Adds the switch and applies the saved choice (or the command line's).
void installFullScreenSwitch(eng::World& world, bool commandLine);

}  // namespace game
