// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"

// Nothing to register: the store service comes from the prefs module; this keeps the library
// listed with the others.
ENG_MODULE(game_state, 500, nullptr, nullptr);
