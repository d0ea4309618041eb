// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/frontend/frontend_module.h"

ENG_SETTINGS(game_frontend,
    {"data.dir", "text", 0, 0, {}, "the saved progress file's folder", "the folder whose Plate/ holds plate pictures"});

ENG_MODULE(game_frontend, 550, [](eng::TypeRegistry& r) { game::registerFrontendTypes(r); },
           [](eng::World& w, const eng::AppOptions& o) { game::installFrontend(w, o); });
