/*
 * Switches full screen on or off, by F11 or by a call to set, and keeps the result in the store
 * for the next start.
 */
#include "game/frontend/full_screen.h"

#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/state/keys.h"
#include "game/state/store.h"

#include <memory>

namespace game {

bool FullScreenSwitch::set(eng::World& world, bool on) {
    auto* p = world.service<eng::Platform>();
    if (!p) return false;
    p->setFullscreen(on);
    // Stores what the platform reports after the request, so a switch that did not happen is not
    // saved as done.
    if (auto* prefs = world.service<eng::Prefs>()) prefs->setInt(keys::kFullScreen, p->fullscreen() ? kYes : kNo);
    return p->fullscreen();
}

void FullScreenSwitch::frameBegin(eng::World& world) {
    auto* in = world.service<eng::Input>();
    auto* p = world.service<eng::Platform>();
    if (in && p && in->getKeyDown("F11")) set(world, !p->fullscreen());
}

void installFullScreenSwitch(eng::World& world, bool commandLine) {
    auto* p = world.service<eng::Platform>();
    auto* prefs = world.service<eng::Prefs>();
    // Applied directly rather than through set, which would also store a command-line choice.
    if (p && (commandLine || (prefs && isYes(prefs->getInt(keys::kFullScreen))))) p->setFullscreen(true);
    world.addService(std::make_unique<FullScreenSwitch>());
}

}  // namespace game
