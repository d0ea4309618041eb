/*
 * Holds the front end's deployment settings and expands "{data}" folder paths with them. Readers
 * get the world's installed settings, or one shared default object when there are none.
 */
#include "game/frontend/frontend_settings.h"

#include "engine/core/world.h"

namespace game {

void FrontendSettings::apply(const std::map<std::string, std::string>& extra) {
    auto take = [&](const char* key, std::string& out) {
        if (auto it = extra.find(key); it != extra.end()) out = it->second;
    };
    take("data.dir", dataDir);
}

const FrontendSettings& frontendSettings(eng::World& world) {
    static const FrontendSettings defaults;
    if (auto* s = world.service<FrontendSettings>()) return *s;
    return defaults;
}

std::string resolveDataPath(eng::World& world, const std::string& path) {
    static const std::string token = "{data}";
    if (path.rfind(token, 0) != 0) return path;
    const std::string& dir = frontendSettings(world).dataDir;
    if (dir.empty()) return {};
    std::string rest = path.substr(token.size());
    // Adds a slash only when neither side has one: with the folder "save", "{data}Plate" becomes
    // "save/Plate" and a bare "{data}" becomes "save".
    if (!rest.empty() && rest.front() != '/' && dir.back() != '/') rest = "/" + rest;
    return dir + rest;
}

}  // namespace game
