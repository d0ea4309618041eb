/*
 * Turns the loaded level into what the path planner works on: a grid of blocked cells, and the
 * vehicle's shape and poses. readVehicle must succeed first, because poseOf, standPose and
 * mapAround all read the rig it fills. levelSolids then gathers the box colliders, and buildGrid
 * rasterises them inside the rectangle mapAround chose. Poses are taken at the rear axle, for the
 * start and the goal alike. Nothing is kept between calls, so a solid that moves shows up only in
 * a newly built grid.
 */
#include "game/autopilot/level_map.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/vehicle/car_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game::autopilot {

namespace {

// Minus infinity loses every std::max, so the first real top found replaces it.
constexpr float kNoFloor = -std::numeric_limits<float>::infinity();

// Where the vertical line through (x, z) runs inside the box: false when it misses.
bool verticalSpan(const Solid& s, float x, float z, float grow, float& lo, float& hi) {
    // Starts with the whole line and lets each pair of faces cut it down. An upright box centred
    // at y = 1 with half height 0.5 has base -1 on its vertical axis, which leaves 0.5 to 1.5.
    float tLo = -1e9f, tHi = 1e9f;
    eng::vec3 rel(x - s.centre.x, 0, z - s.centre.z);
    for (int a = 0; a < 3; ++a) {
        const eng::vec3& ax = s.axis[a];
        // The line is y = t: its coordinate along this axis is base + t * ax.y.
        float base = rel.x * ax.x + rel.z * ax.z - s.centre.y * ax.y;
        // Grow the box sideways only (a half cell each way, so a thin wall never falls between
        // two cell centres), never up or down.
        float horizontal = std::sqrt(std::max(0.f, 1 - ax.y * ax.y));
        float h = s.half[a] + grow * horizontal;
        // A level axis sees the same coordinate at every height, so the line is either between
        // these two faces throughout or misses the box. This also avoids dividing by almost zero.
        if (std::fabs(ax.y) < 1e-6f) {
            if (std::fabs(base) > h) return false;
            continue;
        }
        float t0 = (-h - base) / ax.y, t1 = (h - base) / ax.y;
        // An axis that points downwards yields its two ends in reverse order.
        if (t0 > t1) std::swap(t0, t1);
        tLo = std::max(tLo, t0);
        tHi = std::min(tHi, t1);
        if (tLo > tHi) return false;
    }
    lo = tLo;
    hi = tHi;
    return true;
}

// Footprint of a box on the ground plane, as bounds.
void footprint(const Solid& s, float& x0, float& x1, float& z0, float& z1) {
    // For a tilted or turned box the bounds also take in ground it does not cover. Halves of 2 and
    // 1 turned by 45 degrees reach 2.12 each way; verticalSpan later rejects the empty corners.
    float ex = 0, ez = 0;
    for (int a = 0; a < 3; ++a) {
        ex += std::fabs(s.axis[a].x) * s.half[a];
        ez += std::fabs(s.axis[a].z) * s.half[a];
    }
    x0 = s.centre.x - ex, x1 = s.centre.x + ex, z0 = s.centre.z - ez, z1 = s.centre.z + ez;
}

// Yaw is 0 along +z and grows towards +x, so sin(yaw) is the x part of a heading and cos(yaw) the
// z part.
float yawOf(const eng::vec3& f) { return std::atan2(f.x, f.z); }

}  // namespace

Grid buildGrid(const std::vector<Solid>& solids, const MapOptions& o) {
    Grid g;
    g.cell = o.cell;
    g.x0 = o.minX;
    g.z0 = o.minZ;
    g.nx = std::max(1, int(std::ceil((o.maxX - o.minX) / o.cell)));
    g.nz = std::max(1, int(std::ceil((o.maxZ - o.minZ) / o.cell)));
    size_t n = size_t(g.nx) * g.nz;
    const float eye = o.floorY + 1.5f;
    const float grow = 0.5f * o.cell;
    // Widened by the same half cell as the box test below, then clamped to the grid. A footprint
    // wholly off the map gives a first index above the last, and the loops do not run.
    auto range = [&](float x0, float x1, float z0, float z1, int& i0, int& i1, int& k0, int& k1) {
        i0 = std::max(0, int(std::floor((x0 - grow - g.x0) / g.cell)));
        i1 = std::min(g.nx - 1, int(std::floor((x1 + grow - g.x0) / g.cell)));
        k0 = std::max(0, int(std::floor((z0 - grow - g.z0) / g.cell)));
        k1 = std::min(g.nz - 1, int(std::floor((z1 + grow - g.z0) / g.cell)));
    };

    // The floor: the highest top at or below the eye, looking down from above the place's floor.
    std::vector<float> floorY(n, kNoFloor);
    std::vector<std::uint8_t> blocked(n, 0);
    // Calls visit(cell, x, z) for every cell under a solid's footprint.
    auto eachCellUnder = [&](const Solid& s, auto&& visit) {
        float x0, x1, z0, z1;
        footprint(s, x0, x1, z0, z1);
        int i0, i1, k0, k1;
        range(x0, x1, z0, z1, i0, i1, k0, k1);
        for (int k = k0; k <= k1; ++k)
            for (int i = i0; i <= i1; ++i)
                visit(size_t(k) * g.nx + i, g.x0 + (i + 0.5f) * g.cell, g.z0 + (k + 0.5f) * g.cell);
    };
    // This pass must finish for all solids before the next, which measures against the final floor
    // heights. It does not grow the boxes, so a top counts only in cells whose centre it covers.
    for (const Solid& s : solids)
        eachCellUnder(s, [&](size_t c, float x, float z) {
            float lo, hi;
            if (!verticalSpan(s, x, z, 0, lo, hi)) return;
            // A low box becomes the floor of its own cells. With the eye at 1.5 m, a top at 1.2 m
            // does so, and the step test at the end then closes its rim if the drop exceeds
            // maxStep.
            if (hi <= eye) floorY[c] = std::max(floorY[c], hi);
            else if (lo <= eye) blocked[c] = 1;  // solid at eye height: a wall
        });
    // What stands on the floor within the vehicle's height.
    for (const Solid& s : solids)
        eachCellUnder(s, [&](size_t c, float x, float z) {
            if (blocked[c] || floorY[c] == kNoFloor) return;
            float lo, hi;
            if (!verticalSpan(s, x, z, grow, lo, hi)) return;
            // The box that forms the floor never blocks itself, since its top is not above the
            // floor. An overhang counts by its underside: with a bodyHeight of 3 m, a beam 2.5 m
            // up blocks and one 3.2 m up does not.
            if (hi > floorY[c] + o.maxStep && lo < floorY[c] + o.bodyHeight) blocked[c] = 1;
        });
    for (int k = 0; k < g.nz; ++k)
        for (int i = 0; i < g.nx; ++i) {
            size_t c = size_t(k) * g.nx + i;
            // Skipping on also keeps two missing floors from being subtracted, which would give
            // NaN.
            if (floorY[c] == kNoFloor) {
                blocked[c] = 1;
                continue;
            }
            // A drop or a step to the next cell is an edge the wheels must not cross.
            if (i + 1 < g.nx && std::fabs(floorY[c + 1] - floorY[c]) > o.maxStep) blocked[c] = blocked[c + 1] = 1;
            if (k + 1 < g.nz && std::fabs(floorY[c + g.nx] - floorY[c]) > o.maxStep) blocked[c] = blocked[c + g.nx] = 1;
        }
    computeClearance(g, blocked);
    return g;
}

// The driver compares two of these lists index by index to see whether anything moved, so the
// order of the result matters.
std::vector<Solid> levelSolids(eng::World& world, const eng::GameObject* vehicle) {
    std::vector<Solid> out;
    for (eng::BoxCollider* box : world.findAll<eng::BoxCollider>()) {
        if (box->isTrigger || !box->enabled()) continue;
        const eng::GameObject* go = &box->gameObject();
        bool own = false;
        // Climbs the parents, so colliders anywhere beneath the vehicle are left out; otherwise it
        // would stand inside its own obstacle.
        for (const eng::GameObject* p = go; p && !own; p = p->parent()) own = p == vehicle;
        if (own) continue;
        eng::Transform& t = box->transform();
        Solid s;
        s.centre = t.transformPoint(box->center);
        eng::quat q = t.rotation();
        eng::vec3 scale = glm::abs(t.lossyScale());
        for (int a = 0; a < 3; ++a) {
            eng::vec3 unit(0);
            unit[a] = 1;
            s.axis[a] = q * unit;
            s.half[a] = 0.5f * std::fabs(box->size[a]) * scale[a];
        }
        out.push_back(s);
    }
    return out;
}

// Each failure returns before the rig is reset, so on false the caller's rig is unchanged and why
// holds the reason.
bool readVehicle(eng::World& world, VehicleRig& rig, std::string& why) {
    eng::GameObject* player = world.findWithTag("Player");
    auto* controller = player ? player->getComponent<CarController>() : nullptr;
    if (!controller) {
        why = "no object tagged \"Player\" with a CarController";
        return false;
    }
    // The footprint is the outline of every solid box on the root (a cab and a chassis, say).
    float zMin = 1e9f, zMax = -1e9f, halfX = 0, top = 0;
    eng::vec3 scale = glm::abs(player->transform().lossyScale());
    for (eng::BoxCollider* box : player->getComponents<eng::BoxCollider>()) {
        if (box->isTrigger) continue;
        eng::vec3 half = 0.5f * box->size * scale;
        zMin = std::min(zMin, box->center.z - half.z);
        zMax = std::max(zMax, box->center.z + half.z);
        halfX = std::max(halfX, std::fabs(box->center.x) + half.x);
        top = std::max(top, box->center.y + half.y);
    }
    // With no solid box the bounds keep their starting values, which are the wrong way round and
    // are caught here.
    if (zMax <= zMin) {
        why = "the vehicle has no box collider to measure";
        return false;
    }
    float axle[2] = {0, 0};
    for (int i = 0; i < 4; ++i) {
        eng::WheelCollider* w = i < int(controller->Wheel_Colliders.size()) ? controller->Wheel_Colliders[i].get() : nullptr;
        if (!w) {
            why = "the vehicle needs four wheel colliders";
            return false;
        }
        // The first two wheels make the front axle and the next two the rear; each adds half its
        // z, giving the mean.
        axle[i / 2] += player->transform().inverseTransformPoint(w->transform().position()).z / 2;
    }
    rig = VehicleRig{};
    rig.root = player;
    rig.rearAxleZ = axle[1];
    rig.maxSteerDegrees = controller->MaxSteerInput;
    VehicleShape& s = rig.shape;
    s.wheelbase = std::max(0.5f, axle[0] - axle[1]);
    s.maxSteer = glm::radians(std::max(5.f, controller->MaxSteerInput));
    // Lengths run from the rear axle: with the axle at -1.3 and the box from -2.2 to 2.1, the
    // front is 3.4 and the back 0.9.
    s.cab = {zMax - rig.rearAxleZ, rig.rearAxleZ - zMin, halfX};
    rig.height = top;

    // The trailer is the first body jointed to the vehicle's own that has both a box and wheels;
    // other joints are passed over.
    for (eng::Joint* joint : player->getComponentsInChildren<eng::Joint>()) {
        if (joint->connectedBody.get() != player->getComponent<eng::Rigidbody>()) continue;
        eng::GameObject& tr = joint->gameObject();
        auto* tbox = tr.getComponent<eng::BoxCollider>();
        std::vector<eng::WheelCollider*> wheels = tr.getComponentsInChildren<eng::WheelCollider>();
        if (!tbox || wheels.empty()) continue;
        float az = 0;
        for (auto* w : wheels) az += tr.transform().inverseTransformPoint(w->transform().position()).z / float(wheels.size());
        eng::vec3 hitchWorld = tr.transform().position() + tr.transform().rotation() * joint->anchor;
        float hitchZ = player->transform().inverseTransformPoint(hitchWorld).z;
        rig.trailer = &tr;
        rig.trailerAxleZ = az;
        s.hasTrailer = true;
        // Positive when the hitch lies behind the rear axle, negative when it lies ahead of it.
        s.hitchBehind = rig.rearAxleZ - hitchZ;
        s.trailerLength = std::max(0.5f, joint->anchor.z - az);
        eng::vec3 th = 0.5f * tbox->size * glm::abs(tr.transform().lossyScale());
        s.trailer = {tbox->center.z + th.z - az, az - (tbox->center.z - th.z), th.x};
        rig.height = std::max(rig.height, tr.transform().localPosition().y + tbox->center.y + th.y);
        break;
    }
    return true;
}

Pose poseOf(const VehicleRig& rig) {
    Pose p;
    eng::Transform& t = rig.root->transform();
    eng::vec3 axle = t.transformPoint(eng::vec3(0, 0, rig.rearAxleZ));
    p.x = axle.x;
    p.z = axle.z;
    p.yaw = yawOf(t.forward());
    // Stored relative to the tractor's yaw, so the two stay close across the half-turn seam: yaws
    // of 3.1 and -3.1 give a trailer yaw of about 3.18.
    p.trailerYaw = rig.trailer ? p.yaw - wrapAngle(p.yaw - yawOf(rig.trailer->transform().forward())) : p.yaw;
    return p;
}

// The stand point marks the root's position, so the goal is shifted along its heading to the rear
// axle. Facing +z at z = 20 with the axle at -1.3, the goal is z = 18.7, with the trailer
// straight.
Pose standPose(const VehicleRig& rig, const eng::GameObject& stand) {
    Pose p;
    eng::vec3 f = stand.transform().forward();
    p.yaw = yawOf(f);
    eng::vec3 at = stand.transform().position();
    p.x = at.x + std::sin(p.yaw) * rig.rearAxleZ;
    p.z = at.z + std::cos(p.yaw) * rig.rearAxleZ;
    p.trailerYaw = p.yaw;
    return p;
}

// The driver keeps these options for its later checks, so a fresh grid covers the same cells as
// the plan's.
MapOptions mapAround(const VehicleRig& rig, const Pose& start, const Pose& goal, float floorY) {
    MapOptions o;
    o.floorY = floorY;
    o.bodyHeight = rig.height + 0.6f;
    o.minX = std::min(start.x, goal.x) - 15;
    o.maxX = std::max(start.x, goal.x) + 15;
    o.minZ = std::min(start.z, goal.z) - 15;
    o.maxZ = std::max(start.z, goal.z) + 15;
    return o;
}

}  // namespace game::autopilot
