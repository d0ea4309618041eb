// The automatic driver's module: its component, and the scenario line `autopark [SECONDS]`.
#include "engine/automation/scenario.h"
#include "engine/core/parse.h"
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "game/autopilot/autopilot_module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "game/autopilot/demo.h"
#include "game/autopilot/driver.h"
#include "game/autopilot/show_me.h"
#include "game/level/parking_manager.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace game {

namespace {

// The upper and lower limits also reject NaN and infinity, which would leave the driving loop
// without a usable limit.
bool parseSeconds(const std::string& s, double& out) {
    return eng::parseNumber(s, out) && out > 0 && out <= 3600;
}

// Builds the scenario command. Its check only validates the argument; its run adds an AutoDriver
// to the current level, steps frames until it ends, and returns an empty string for a parked car
// or the reason for anything else.
eng::automation::Command autopark() {
    eng::automation::Command c{"autopark", 0, 1};
    c.check = [](const std::vector<std::string>& a) -> std::string {
        double s;
        if (!a.empty() && !parseSeconds(a[0], s)) return "SECONDS must be a number above 0, at most 3600";
        return "";
    };
    c.run = [](eng::automation::Runner& r, const std::vector<std::string>& a) -> std::string {
        double limit = 240;
        if (!a.empty()) parseSeconds(a[0], limit);
        eng::World& w = r.world();
        if (!w.findFirst<ParkingManager>()) return "autopark: no level is running";
        eng::GameObject* go = w.createObject("AutoDriver");
        // Held as a Ref because the scene can be replaced during a frame; the loop and the check
        // after it test it before using the driver.
        eng::Ref<AutoDriver> driver(go->addComponent<AutoDriver>());
        double elapsed = 0;
        const float started = w.time().time;
        // The limit adds up the runner's frame time, while the report below uses the world's
        // clock. Running out of time is not a separate result: the driver's state decides.
        while (elapsed < limit && driver && !driver->finished() && !w.quitRequested()) {
            r.frames(1);
            elapsed += r.frameTime();
        }
        if (!driver) return "autopark: the scene was replaced while driving";
        float metres = 0, degrees = 0;
        bool known = driver->offset(metres, degrees);
        char buf[320];
        std::snprintf(buf, sizeof buf, "autopark: %s after %.1f s, %d hits, %d plans in %.0f ms; %.2f m and %.1f degrees from the stand point",
                      driver->status().c_str(), double(w.time().time - started), driver->hits(), driver->plans(),
                      driver->planSeconds() * 1000, double(metres), double(degrees));
        eng::logLine(buf);
        if (driver->state() == AutoDriver::State::Parked) return "";
        // Without a known offset the metres and degrees are still their initial zeros, which would
        // read as a perfect stop, so only the status is returned.
        if (!known) return std::string("autopark: ") + driver->status();
        return buf;
    };
    return c;
}

}  // namespace

void registerAutopilotTypes(eng::TypeRegistry& r) {
    registerAutoDriver(r);
    registerShowMe(r);
}

void installAutopilot(eng::World& world, const eng::AppOptions& options) {
    eng::automation::addCommand(autopark());
    // The command is added in every case, the demo loop only when the options carry "demo".
    if (options.extra.count("demo")) world.addService(std::make_unique<DemoLoop>());
}

}  // namespace game
