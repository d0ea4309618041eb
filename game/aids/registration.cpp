// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"
#include "game/aids/driver_aids.h"
#include "game/aids/ghost.h"

#include <filesystem>
#include <memory>

namespace {

// Best runs go in files beside the store ("prefs.db" -> "prefs-ghost-car-3.bin"); a store in
// memory keeps them in memory too.
void installGhosts(eng::World& world, const eng::AppOptions&) {
    std::string prefix;
    if (auto* prefs = world.service<eng::Prefs>(); prefs && prefs->path() != ":memory:" && !prefs->path().empty())
        prefix = std::filesystem::path(prefs->path()).replace_extension().string();
    world.addService(std::make_unique<game::aids::GhostStore>(prefix));
}

}  // namespace

ENG_MODULE(game_aids, 545, [](eng::TypeRegistry& r) { game::registerDriverAids(r); }, installGhosts);
