// The vehicle class. The level manager, result panel, level bootstrap and the select panels each
// carry one and pick their per-class store keys by it.
#pragma once

#include "engine/core/enum_names.h"

namespace game {

enum class VehicleType { Car = 0, Bus = 1, Truck = 2 };

/// "Car", "Bus" or "Truck": the prefix of the per-class store keys.
const char* vehicleTypeName(VehicleType type);

}  // namespace game

ENG_ENUM_NAMES(game::VehicleType, "Car", "Bus", "Truck");
