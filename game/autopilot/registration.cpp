// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/autopilot/autopilot_module.h"

ENG_MODULE(game_autopilot, 560, [](eng::TypeRegistry& r) { game::registerAutopilotTypes(r); },
           [](eng::World& w, const eng::AppOptions& o) { game::installAutopilot(w, o); });
