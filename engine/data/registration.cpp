// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"

#include <memory>

// Scenes come from assets/scenes in the order of build.json.
ENG_MODULE(data, 10, nullptr, [](eng::World& w, const eng::AppOptions& o) {
    auto* library = w.addService(std::make_unique<eng::SceneLibrary>(o.assetsDir));
    library->registerBuildScenes(w);
});
