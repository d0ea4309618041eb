// Reversing a trailer along a planned path. Backwards a trailer is unstable: left alone its fold
// grows, so the tractor is steered to hold the fold a trailer-following law asks for. Two loops:
// the outer one treats the trailer as a car driven backwards whose lock is the fold (it pursues a
// point on the planned trailer-axle path behind it and asks for the fold that turns it there);
// the inner one turns the tractor so that the fold closes on the asked one within about a metre.
// Plain geometry, as the planner's, so it is tested on the planner's own kinematics.
#pragma once

#include "game/autopilot/planner.h"

#include <cstddef>
#include <vector>

namespace game::autopilot {

/// Where the trailer's axle is for a pose.
void trailerAxle(const VehicleShape& shape, const Pose& p, float& x, float& z);

struct ReverseSteer {
    float curvature = 0;  ///< the tractor's wanted curvature (yaw per metre forwards)
    float foldWanted = 0; ///< radians of fold the outer loop asks for
    float trailerOff = 0; ///< metres the trailer's axle stands off the planned one
};

/// The tractor's curvature that keeps a reversing trailer on path[from, end) (a reverse run whose
/// points carry the planned trailer heading). The fold asked for stays within `spare` of the
/// planned one or 0.6 rad, whichever is more, and inside the hitch's limit.
ReverseSteer steerTrailerBack(const VehicleShape& shape, const Pose& now, const std::vector<PathPoint>& path,
                              std::size_t from, std::size_t end, float spare = 0.2f);

}  // namespace game::autopilot
