// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "game/vehicle/vehicle_module.h"

ENG_MODULE(game_vehicle, 520, [](eng::TypeRegistry& r) { game::registerVehicleTypes(r); }, nullptr);
