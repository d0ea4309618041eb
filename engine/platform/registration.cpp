// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/platform/desktop.h"

ENG_MODULE(platform, 30, nullptr, [](eng::World& w, const eng::AppOptions& o) { eng::installPlatform(w, o); });
