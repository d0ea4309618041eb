// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/anim/animator.h"
#include "engine/core/module.h"

ENG_MODULE(anim, 80, [](eng::TypeRegistry& r) { eng::registerAnimTypes(r); }, nullptr);
