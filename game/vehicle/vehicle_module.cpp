/*
 * Passes one registry to the four registration functions in turn, so a single call makes all their
 * component types known to it.
 */
#include "game/vehicle/vehicle_module.h"

#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "game/vehicle/car_controller.h"
#include "game/vehicle/car_input.h"
#include "game/vehicle/engine_start.h"
#include "game/vehicle/wheel_extras.h"

namespace game {

void registerVehicleTypes(eng::TypeRegistry& r) {
    registerCarController(r);
    registerCarInput(r);
    registerEngineStart(r);
    registerWheelExtras(r);
}

}  // namespace game
