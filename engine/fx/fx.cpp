#include "engine/fx/fx.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

#include <algorithm>

namespace eng {

void SelfDestruct::start() { world().destroy(&gameObject(), std::max(delay, 0.f)); }

void SceneReset::update() {
    Input* in = world().service<Input>();
    if (!in || key.empty() || !in->getKeyDown(key)) return;
    const std::string& scene = world().activeSceneName();
    if (scene.empty()) return;
    logLine("scene reset: reloading " + scene);
    world().loadScene(scene);
}

void registerFxTypes(TypeRegistry& r) {
    r.add<SelfDestruct>("SelfDestruct", [](auto& t) { t.field("delay", &SelfDestruct::delay); });
    r.add<SceneReset>("SceneReset", [](auto& t) { t.field("key", &SceneReset::key); });
}

}  // namespace eng
