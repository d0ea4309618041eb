// The shortest way between two poses for a vehicle that turns no tighter than a radius and may
// drive forwards and in reverse, with nothing in the way (Reeds and Shepp's paths: at most five
// arcs and straights of 48 kinds). The search uses its length as an estimate that never
// overstates how far a pose is from the place.
#pragma once

#include "game/autopilot/planner.h"

#include <vector>

namespace game::autopilot {

/// One arc or straight: curvature in the planner's sense (positive turns right driving forwards,
/// 0 straight) and signed length in metres (negative in reverse).
struct Turn {
    float curvature = 0, length = 0;
};

/// The shortest such way's length in metres (trailers aside).
float reedsSheppLength(const Pose& from, const Pose& to, float radius);

/// Every candidate way the length is the least of, each as its pieces (for tests and pictures).
std::vector<std::vector<Turn>> reedsSheppCandidates(const Pose& from, const Pose& to, float radius);

}  // namespace game::autopilot
