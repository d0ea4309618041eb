// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/level/level_module.h"

ENG_MODULE(game_level, 510, [](eng::TypeRegistry& r) { game::registerLevelTypes(r); }, nullptr);
