// The automatic driver's path search: a hybrid A* over forward and reverse arcs of the vehicle's
// real turning radius, on a clearance grid of the floor it drives on, with a truck's trailer
// carried as a hinged second body. Plain geometry: no engine objects, so it is tested and
// benchmarked on grids built in code.
//
// Poses are in the game's ground plane: x right, z forward, yaw the compass heading in radians
// (forward is (sin yaw, cos yaw)); a pose is the rear axle's centre, the point a car turns about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game::autopilot {

struct Pose {
    float x = 0, z = 0, yaw = 0;
    float trailerYaw = 0;  ///< the trailer's heading; equals yaw for a vehicle without one
};

/// A rectangle along a body's axis, measured from the body's reference point (its rear axle).
struct Body {
    float front = 2, back = 1, halfWidth = 0.9f;
};

struct VehicleShape {
    float wheelbase = 2.55f;   ///< front axle to rear axle
    float maxSteer = 0.6f;     ///< radians of wheel angle at walking pace
    Body cab;
    bool hasTrailer = false;
    float hitchBehind = 1;     ///< hitch distance behind the rear axle
    float trailerLength = 6.8f;  ///< hitch to the trailer's axle
    Body trailer;              ///< measured from the trailer's axle
    float hitchLimit = 1.1f;   ///< radians of articulation the search may use
    /// Smallest turning radius the search uses, with the share of the lock it may use.
    float radius(float lockShare) const;
};

/// Metres of free floor around each cell centre, on a regular grid in x and z.
struct Grid {
    float x0 = 0, z0 = 0, cell = 0.15f;
    int nx = 0, nz = 0;
    std::vector<float> clear;  ///< 0 in a blocked cell
    /// Nearest cell's clearance; 0 off the grid (the outside counts as a wall).
    float clearance(float x, float z) const;
    bool inside(float x, float z) const;
};

/// Fills grid.clear from a blocked mask (nx * nz, row by row along x): the exact distance from
/// each cell centre to the nearest blocked centre.
void computeClearance(Grid& grid, const std::vector<std::uint8_t>& blocked);

struct PathPoint {
    Pose pose;
    int dir = 1;  ///< +1 forwards, -1 in reverse
};

struct PlanOptions {
    float margin = 0.25f;       ///< free space kept between the body and anything solid
    float lockShare = 0.8f;     ///< share of full lock the arcs use; the rest is the follower's
    float step = 1.0f;          ///< arc length of one search move
    float reverseCost = 1.4f;   ///< cost per metre in reverse, per metre forwards being 1
    float switchCost = 4;       ///< cost of each change between forwards and reverse
    float goalDistance = 0.2f;  ///< how far from the goal the search may stop
    float goalYaw = 0.05f;      ///< radians
    float goalTrailerYaw = 0.1f;
    float goalTailOffset = 0.45f;  ///< metres the trailer's tail may stand off the goal's axis
    int maxExpansions = 150000;
    float heuristicWeight = 1.3f;  ///< above 1 trades the shortest path for a quicker search
    int yawBins = 72;
    float checkEvery = 0.2f;       ///< metres between collision checks along a move
    bool allowReverse = true;
    /// A vehicle with a trailer that can come into the goal forwards is searched for from the
    /// goal back to the start (see plan()).
    bool fromGoal = true;
    bool keepExplored = false;     ///< keep every expanded pose (for pictures of the search)
    /// The turning bound in the estimate of a search back from the goal too (searches from the
    /// start always have it).
    bool turningBack = false;
};

struct Plan {
    bool found = false;
    std::vector<PathPoint> points;  ///< every 0.1 m, the start first
    int expansions = 0;  ///< of every try, with planFor()
    int tries = 1;       ///< searches planFor() made
    std::string why;  ///< why nothing was found
    std::vector<Pose> explored;  ///< with keepExplored: every pose the search expanded
};

/// Does the vehicle at this pose keep `margin` from every blocked cell (and its hitch angle)?
bool fits(const Grid& grid, const VehicleShape& shape, const Pose& p, float margin);

/// Searches from start to goal; the goal's trailerYaw is its yaw (the trailer straight behind).
Plan plan(const Grid& grid, const VehicleShape& shape, const Pose& start, const Pose& goal,
          const PlanOptions& options = {});

/// The search the automatic driver makes for this vehicle: options by its size (a trailer first
/// with its fold kept within 0.8 rad), then wider
/// fall-backs (more of the lock, less margin, a longer search) when the first finds nothing.
Plan planFor(const Grid& grid, const VehicleShape& shape, const Pose& start, const Pose& goal,
             bool keepExplored = false);

/// Moves a pose along an arc: curvature in radians of yaw per metre (positive turns right when
/// driving forwards), ds signed (negative in reverse). Carries the trailer as a hinged body.
Pose advance(const VehicleShape& shape, const Pose& p, float curvature, float ds);
/// advance() integrating the trailer in steps of `sample` metres (0.1 there; coarser for a quick look).
Pose advanceBy(const VehicleShape& shape, const Pose& p, float curvature, float ds, float sample);

/// The shortest forward-only path of arcs of `radius` and straights between two poses
/// (no obstacles), sampled every `spacing` metres; empty when none (never, for radius > 0).
std::vector<Pose> shortestArcs(const Pose& from, const Pose& to, float radius, float spacing);

/// Radians in (-pi, pi].
float wrapAngle(float a);

}  // namespace game::autopilot
