// The application identifier and the store pages the game opens (rate buttons, more games, the
// cross-promoted applications). Each has a default here and can be replaced at launch with
// --set KEY=VALUE; the front-end module installs them as a world service.
#pragma once

#include <map>
#include <string>

namespace eng {
class World;
}

namespace game {

struct StorePages {
    /// --set app.id=...: the identifier the game's own store page is built from.
    std::string appId = "com.kerbwell.parking";
    /// --set store.game=...: opened by the rate buttons; empty means "built from appId".
    std::string gamePage;
    /// --set store.publisher=...: the publisher's page of applications.
    std::string publisherPage = "market://search?q=pub:Kerbwell";
    /// --set store.zorpel=... and --set store.quintaro=...: the two cross-promoted applications.
    std::string zorpelPage = "market://details?id=com.kerbwell.zorpel";
    std::string quintaroPage = "market://details?id=com.kerbwell.quintaro";

    /// The game's own store page.
    std::string gameStorePage() const {
        return gamePage.empty() ? "market://details?id=" + appId : gamePage;
    }
    /// Apply --set values; unknown keys are left for other modules.
    void apply(const std::map<std::string, std::string>& extra);
};

/// The world's store pages (the defaults when none were installed).
const StorePages& storePages(eng::World& world);

}  // namespace game
