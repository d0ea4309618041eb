// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/fx/fx.h"

ENG_MODULE(fx, 85, [](eng::TypeRegistry& r) { eng::registerFxTypes(r); }, nullptr);
