// Deployment settings of the front end, kept in one place: the store pages the menus open, the
// application identifier and the folder the plate pictures come from. Each has a default here and
// can be replaced at launch with --set KEY=VALUE (keys listed below).
#pragma once

#include <map>
#include <string>

namespace eng {
class World;
}

namespace game {

struct FrontendSettings {
    /// --set app.id=...: the identifier the game's own store page is built from.
    std::string appId = "com.kerbwell.parking";
    /// --set store.game=...: opened by the rate buttons; empty means "built from appId".
    std::string gamePage;
    /// --set store.publisher=...: the publisher's page of applications.
    std::string publisherPage = "market://search?q=pub:Kerbwell";
    /// --set store.zorpel=... and --set store.quintaro=...: the two cross-promoted applications.
    std::string zorpelPage = "market://details?id=com.kerbwell.zorpel";
    std::string quintaroPage = "market://details?id=com.kerbwell.quintaro";
    /// --set data.dir=...: the player's data folder; a plate path starting with "{data}" lives
    /// under it. Empty (a store kept in memory) means plate pictures are not looked for at all.
    std::string dataDir;

    /// The game's own store page.
    std::string gameStorePage() const {
        return gamePage.empty() ? "market://details?id=" + appId : gamePage;
    }
    /// Apply --set values; unknown keys are left for other modules.
    void apply(const std::map<std::string, std::string>& extra);
};

/// The world's settings (the defaults when the front-end module did not install them).
const FrontendSettings& frontendSettings(eng::World& world);

/// Expands a leading "{data}" of a folder path; empty when the data folder is unknown.
std::string resolveDataPath(eng::World& world, const std::string& path);

}  // namespace game
