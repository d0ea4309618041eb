// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/aids/driver_aids.h"

ENG_MODULE(game_aids, 545, [](eng::TypeRegistry& r) { game::registerDriverAids(r); }, nullptr);
