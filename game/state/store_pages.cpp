/*
 * Overlays launch settings on the default store addresses and finds the set a world should use.
 */
#include "game/state/store_pages.h"

#include "engine/core/world.h"

namespace game {

void StorePages::apply(const std::map<std::string, std::string>& extra) {
    auto take = [&](const char* key, std::string& out) {
        // A key given with empty text still replaces the default.
        if (auto it = extra.find(key); it != extra.end()) out = it->second;
    };
    take("app.id", appId);
    take("store.game", gamePage);
    take("store.publisher", publisherPage);
    take("store.zorpel", zorpelPage);
    take("store.quintaro", quintaroPage);
}

const StorePages& storePages(eng::World& world) {
    // Static because callers receive a reference to it.
    static const StorePages defaults;
    if (auto* s = world.service<StorePages>()) return *s;
    return defaults;
}

}  // namespace game
