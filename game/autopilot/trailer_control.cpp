#include "game/autopilot/trailer_control.h"

#include <algorithm>
#include <cmath>

namespace game::autopilot {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSpacing = 0.1f;  // the planner's spacing of path points

}  // namespace

void trailerAxle(const VehicleShape& s, const Pose& p, float& x, float& z) {
    x = p.x - std::sin(p.yaw) * s.hitchBehind - std::sin(p.trailerYaw) * s.trailerLength;
    z = p.z - std::cos(p.yaw) * s.hitchBehind - std::cos(p.trailerYaw) * s.trailerLength;
}

ReverseSteer steerTrailerBack(const VehicleShape& s, const Pose& now, const std::vector<PathPoint>& path,
                              std::size_t from, std::size_t end, float spare) {
    ReverseSteer out;
    end = std::min(end, path.size());
    if (from >= end) return out;
    const float L = s.trailerLength, a = s.hitchBehind;
    float tx, tz;
    trailerAxle(s, now, tx, tz);

    // The planned trailer axle nearest to ours, in the next few metres.
    std::size_t j = from;
    float bestD = 1e30f;
    for (std::size_t i = from; i < end && i < from + 100; ++i) {
        float px, pz;
        trailerAxle(s, path[i].pose, px, pz);
        float d = (px - tx) * (px - tx) + (pz - tz) * (pz - tz);
        if (d < bestD) {
            bestD = d;
            j = i;
        }
    }
    out.trailerOff = std::sqrt(bestD);

    // The trailer is steered as a car driven backwards whose lock is the fold: the planned fold a
    // little ahead (the fold answers within about a metre), plus a turn that closes the axle's
    // sideways error and the trailer's heading error on the planned trailer path (a second-order
    // settle over several metres). The correction fades over the run's last metres so the rig
    // ends with the fold the plan has there (straight, in a place).
    const Pose& planned = path[j].pose;
    const Pose& lead = path[std::min(end - 1, j + 5)].pose;
    float motion = planned.trailerYaw + kPi;  // the way the planned axle goes
    float px, pz;
    trailerAxle(s, planned, px, pz);
    float side = (tx - px) * std::cos(motion) - (tz - pz) * std::sin(motion);  // to the right of the motion
    float headingErr = wrapAngle(now.trailerYaw - planned.trailerYaw);
    float left = float(end - 1 - j) * kSpacing;
    float fade = std::clamp(left / 2.f, 0.f, 1.f);
    const float omega = 0.4f;  // per metre
    float turnBack = fade * (omega * omega * side + 2 * 0.8f * omega * headingErr);
    float fold = wrapAngle(now.yaw - now.trailerYaw);
    float plannedFold = wrapAngle(lead.yaw - lead.trailerYaw);
    float maxFold = std::min(s.hitchLimit - 0.05f, std::max(0.6f, std::fabs(plannedFold) + spare));
    // Held, a fold turns the trailer's motion by -sin(fold) / (L + a cos(fold)) per metre.
    float sinWanted = std::sin(plannedFold) + turnBack * (L + a * std::cos(fold));
    out.foldWanted = std::asin(std::clamp(sinWanted, -std::sin(maxFold), std::sin(maxFold)));

    // Backwards the fold grows by sin(fold) / L per metre and the tractor's curvature k folds it
    // back by k (1 + a cos(fold) / L): the curvature that closes the gap at `gain` per metre.
    const float gain = 1.5f;
    out.curvature = (std::sin(fold) / L + gain * (fold - out.foldWanted)) / (1 + a * std::cos(fold) / L);
    return out;
}

}  // namespace game::autopilot
