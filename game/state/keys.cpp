/*
 * Builds the store's key strings from a vehicle class prefix, a fixed word and decimal indices, so
 * code that writes a value and code that reads it back agree on the spelling.
 */
#include "game/state/keys.h"

namespace game {

// These names are part of the saved keys: changing one would leave progress already stored under
// the old spelling unread.
const char* vehicleTypeName(VehicleType type) {
    switch (type) {
        case VehicleType::Car: return "Car";
        case VehicleType::Bus: return "Bus";
        case VehicleType::Truck: return "Truck";
    }
    // Not a class of ours (a corrupted cast): a prefix no real key uses, so nothing is overwritten.
    return "UnknownVehicle";
}

namespace keys {

static std::string num(int n) { return std::to_string(n); }

std::string levelNum(VehicleType type) { return std::string(vehicleTypeName(type)) + "LevelNum"; }
std::string levelId(VehicleType type) { return std::string(vehicleTypeName(type)) + "LevelID"; }
std::string minutes(VehicleType type, int level) { return std::string(vehicleTypeName(type)) + "Minutes" + num(level); }
std::string seconds(VehicleType type, int level) { return std::string(vehicleTypeName(type)) + "Seconds" + num(level); }
std::string stars(int level) { return "Stars" + num(level); }
std::string vehicleId(VehicleType type) { return std::string(vehicleTypeName(type)) + "ID"; }
std::string owned(VehicleType type, int vehicle) { return std::string(vehicleTypeName(type)) + num(vehicle); }
std::string carColor(int vehicle) { return "CarColor" + num(vehicle); }
std::string swatch(int n) { return num(n); }
// The word between the numbers keeps pairs apart: 1 and 12 give "1Ring12", 11 and 2 give
// "11Ring2".
std::string ring(int vehicle, int rimSet) { return num(vehicle) + "Ring" + num(rimSet); }
std::string ringId(int vehicle) { return num(vehicle) + "RingID"; }

}  // namespace keys
}  // namespace game
