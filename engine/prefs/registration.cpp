// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/prefs/prefs.h"

#include <filesystem>
#include <memory>

namespace {

// Checkpoints the store's journal while one scene gives way to the next, where a frame already
// waits on the load, so no commit inside a frame pays for it.
struct PrefsCheckpoints : eng::System {
    void sceneUnloading(eng::World& world) override {
        if (auto* p = world.service<eng::Prefs>()) p->checkpoint();
    }
};

void installPrefs(eng::World& world, const eng::AppOptions& options) {
    std::string path = options.prefsPath.empty() ? eng::Prefs::defaultPath() : options.prefsPath;
    if (path != ":memory:") {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        if (ec) eng::logWarn("progress store: cannot create the folder " + folder.string() + ": " + ec.message());
    }
    world.addService(std::make_unique<eng::Prefs>(path));
    world.addService(std::make_unique<PrefsCheckpoints>());
}

}  // namespace

ENG_MODULE(prefs, 20, nullptr, installPrefs);
