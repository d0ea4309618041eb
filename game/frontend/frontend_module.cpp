// The front end's types and settings, plugged into the game as a module.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/frontend/car_select.h"
#include "game/frontend/customisation.h"
#include "game/frontend/frontend_module.h"
#include "game/frontend/frontend_settings.h"
#include "game/frontend/full_screen.h"
#include "game/frontend/hub.h"
#include "game/frontend/level_select.h"
#include "game/frontend/settings.h"
#include "game/state/keys.h"
#include "game/state/store_pages.h"

#include <filesystem>
#include <memory>
#include <string>

namespace game {

void registerFrontendTypes(eng::TypeRegistry& r) {
    registerHub(r);
    registerLevelSelect(r);
    // The rims before the vehicle-select panel, whose field names the rim shop's type.
    registerCustomisation(r);
    registerCarSelect(r);
    registerSettings(r);
}

void installFrontend(eng::World& world, const eng::AppOptions& options) {
    auto pages = std::make_unique<StorePages>();
    if (auto* p = world.service<eng::Platform>()) pages->appId = p->appIdentifier;
    pages->apply(options.extra);
    auto s = std::make_unique<FrontendSettings>();
    // The player's data folder is the store's; a store kept in memory has none.
    if (auto* prefs = world.service<eng::Prefs>(); prefs && prefs->path() != ":memory:" && !prefs->path().empty())
        s->dataDir = std::filesystem::path(prefs->path()).parent_path().string();
    s->apply(options.extra);
    if (auto* p = world.service<eng::Platform>()) {
        p->appIdentifier = pages->appId;
        // The quality chosen on the settings screen holds from one run to the next.
        // (`--set quality=N` on the command line still wins.) A stored value that is no level
        // counts as no choice: clamped, a damaged 99 would run the slowest level.
        if (auto* prefs = world.service<eng::Prefs>();
            prefs && prefs->hasKey(keys::kQuality) && !options.extra.count("quality")) {
            int stored = prefs->getInt(keys::kQuality);
            if (Settings::isQualityLevel(stored)) p->setQualityLevel(stored);
            else eng::logLine("stored quality " + std::to_string(stored) + " is no level (0 to 5): not applied");
        }
    }
    world.addService(std::move(pages));
    world.addService(std::move(s));
    installFullScreenSwitch(world, options.fullscreen);
}

}  // namespace game
