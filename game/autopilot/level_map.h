// What the automatic driver reads from the running level: the floor it drives on as a clearance
// grid (from the static box colliders), the vehicle's footprint, axles and trailer (from the
// object tagged "Player"), its pose now and the pose it must park at (the active "Stand").
#pragma once

#include "engine/core/math.h"
#include "game/autopilot/planner.h"

#include <string>
#include <vector>

namespace eng {
class GameObject;
class World;
}  // namespace eng

namespace game::autopilot {

/// A solid box in world space: centre, unit axes and half extents.
struct Solid {
    eng::vec3 centre{0};
    eng::vec3 axis[3] = {eng::vec3(1, 0, 0), eng::vec3(0, 1, 0), eng::vec3(0, 0, 1)};
    eng::vec3 half{0.5f};
};

struct MapOptions {
    float cell = 0.15f;
    float floorY = 0;        ///< the floor of the place; the map looks down from 1.5 m above it
    float bodyHeight = 1.6f; ///< solids within this height above the floor are in the way
    float maxStep = 0.2f;    ///< a kerb higher than this is a wall
    float minX = -40, maxX = 40, minZ = -30, maxZ = 30;
};

/// Rasterises the solids into a grid: a cell is blocked where a solid stands within the vehicle's
/// height above the floor under it, where the floor steps, or where there is no floor at all.
Grid buildGrid(const std::vector<Solid>& solids, const MapOptions& options);

/// The player's vehicle as the planner sees it, and where its transform sits on it.
struct VehicleRig {
    eng::GameObject* root = nullptr;
    eng::GameObject* trailer = nullptr;
    VehicleShape shape;
    float rearAxleZ = 0;       ///< the rear axle in the root's local z
    float trailerAxleZ = 0;    ///< the trailer's axle in the trailer's local z
    float height = 1.6f;       ///< highest point of any of its boxes above its origin
    float maxSteerDegrees = 25;
};

/// Reads the rig from the object tagged "Player"; false (and why) when it is not drivable.
bool readVehicle(eng::World& world, VehicleRig& rig, std::string& why);
/// The rig's planner pose now (rear axle, headings).
Pose poseOf(const VehicleRig& rig);
/// The planner pose of a vehicle whose origin stands on `stand`, trailer straight behind.
Pose standPose(const VehicleRig& rig, const eng::GameObject& stand);

/// The map a search from start to goal needs: 15 m round both, on the place's floor, with room
/// overhead for the bounce of the springs (a bus keeps out from under the deck).
MapOptions mapAround(const VehicleRig& rig, const Pose& start, const Pose& goal, float floorY);

/// Every enabled, solid box collider in the active scene except the vehicle's own.
std::vector<Solid> levelSolids(eng::World& world, const eng::GameObject* vehicle);

}  // namespace game::autopilot
