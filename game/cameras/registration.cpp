// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/cameras/cameras.h"

// The cameras need no service of their own: they use input, physics, the store and the platform.
ENG_MODULE(cameras, 540, [](eng::TypeRegistry& r) { game::registerCameraTypes(r); },
           [](eng::World&, const eng::AppOptions&) {});
