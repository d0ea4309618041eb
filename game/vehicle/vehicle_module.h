// The vehicle subsystem's registration: every component of game/vehicle under its scene name.
#pragma once

namespace eng {
class TypeRegistry;
}

namespace game {
void registerVehicleTypes(eng::TypeRegistry& r);
}
