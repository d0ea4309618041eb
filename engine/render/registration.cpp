// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/render/render.h"

ENG_MODULE(render, 80, [](eng::TypeRegistry& r) { eng::registerRenderTypes(r); },
           [](eng::World& w, const eng::AppOptions& o) { eng::installRender(w, o); });
