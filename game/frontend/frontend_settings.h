// Deployment settings of the front end: the folder the plate pictures come from (a default here,
// replaced at launch with --set data.dir=...). The store pages live in game/state/store_pages.h.
#pragma once

#include <map>
#include <string>

namespace eng {
class World;
}

namespace game {

struct FrontendSettings {
    /// --set data.dir=...: the player's data folder; a plate path starting with "{data}" lives
    /// under it. Empty (a store kept in memory) means plate pictures are not looked for at all.
    std::string dataDir;

    /// Apply --set values; unknown keys are left for other modules.
    void apply(const std::map<std::string, std::string>& extra);
};

/// The world's settings (the defaults when the front-end module did not install them).
const FrontendSettings& frontendSettings(eng::World& world);

/// Expands a leading "{data}" of a folder path; empty when the data folder is unknown.
std::string resolveDataPath(eng::World& world, const std::string& path);

}  // namespace game
