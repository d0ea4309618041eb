#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/desktop.h"

namespace eng {

/// Headless: a plain platform that records what is asked of it. Windowed: the SDL window; a
/// windowed run that cannot open one stops with the reason instead of running blind.
void installPlatform(World& w, const AppOptions& o) {
    if (w.service<Platform>()) return;
    if (o.headless) {
        auto p = std::make_unique<Platform>();
        p->setResolution(o.width, o.height, o.fullscreen);
        if (o.sizeGiven) p->notePlayerSized();
        w.addService<Platform>(std::move(p));
        return;
    }
    std::string why;
    auto p = createDesktopPlatform(w, o, &why);
    if (!p) {
        logError("cannot open the game window: " + why +
                 " (run with --headless, or set SDL_VIDEODRIVER=offscreen for a window with no display)");
        w.quit(1);
        return;
    }
    w.addService<Platform>(std::move(p));
    installInput(w);
}

}  // namespace eng
