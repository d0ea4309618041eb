#include "game/autopilot/planner.h"
#include "game/autopilot/reeds_shepp.h"
#include "game/autopilot/trailer_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace ap = game::autopilot;

namespace {

constexpr float kPi = 3.14159265f;

float deg(float d) { return d * kPi / 180; }

// An open floor of w x l metres with walls round it, plus solid boxes (x0, z0, x1, z1).
struct Box {
    float x0, z0, x1, z1;
};
ap::Grid floorWith(float w, float l, std::initializer_list<Box> boxes) {
    ap::Grid g;
    g.cell = 0.15f;
    g.x0 = -w / 2;
    g.z0 = -l / 2;
    g.nx = int(w / g.cell);
    g.nz = int(l / g.cell);
    std::vector<std::uint8_t> blocked(size_t(g.nx) * g.nz, 0);
    for (int k = 0; k < g.nz; ++k)
        for (int i = 0; i < g.nx; ++i) {
            float x = g.x0 + (i + 0.5f) * g.cell, z = g.z0 + (k + 0.5f) * g.cell;
            bool wall = i == 0 || k == 0 || i == g.nx - 1 || k == g.nz - 1;
            for (const Box& b : boxes) wall |= x >= b.x0 && x <= b.x1 && z >= b.z0 && z <= b.z1;
            blocked[size_t(k) * g.nx + i] = wall;
        }
    ap::computeClearance(g, blocked);
    return g;
}

ap::VehicleShape car() {
    ap::VehicleShape s;
    s.wheelbase = 2.55f;
    s.maxSteer = deg(36);
    s.cab = {3.325f, 0.775f, 0.89f};
    return s;
}

ap::VehicleShape truck() {
    ap::VehicleShape s;
    s.wheelbase = 3.6f;
    s.maxSteer = deg(45);
    s.cab = {4.6f, 1.0f, 1.2f};
    s.hasTrailer = true;
    s.hitchBehind = 1.0f;
    s.trailerLength = 6.8f;
    s.trailer = {6.2f, 1.8f, 1.225f};
    return s;
}

// Every point of a plan keeps the margin, the steps are short, and it ends on the goal.
void expectSound(const ap::Grid& g, const ap::VehicleShape& s, const ap::Plan& p, const ap::Pose& goal,
                 const ap::PlanOptions& o) {
    ASSERT_TRUE(p.found) << p.why;
    ASSERT_GE(p.points.size(), 2u);
    for (size_t i = 1; i < p.points.size(); ++i) {
        const auto& a = p.points[i - 1].pose;
        const auto& b = p.points[i].pose;
        ASSERT_LT(std::hypot(a.x - b.x, a.z - b.z), 0.12f) << "point " << i;
        ASSERT_TRUE(ap::fits(g, s, b, o.margin * 0.99f)) << "point " << i << " at " << b.x << ", " << b.z;
    }
    const auto& end = p.points.back().pose;
    EXPECT_LT(std::hypot(end.x - goal.x, end.z - goal.z), o.goalDistance + 0.02f);
    EXPECT_LT(std::fabs(ap::wrapAngle(end.yaw - goal.yaw)), o.goalYaw + 0.01f);
    if (s.hasTrailer) {
        EXPECT_LT(std::fabs(ap::wrapAngle(end.trailerYaw - goal.yaw)), o.goalTrailerYaw + 0.01f);
        // The trailer's tail on the goal's axis: the place judges a marker there.
        float reach = s.trailerLength + s.trailer.back;
        float tx = end.x - std::sin(end.yaw) * s.hitchBehind - std::sin(end.trailerYaw) * reach;
        float tz = end.z - std::cos(end.yaw) * s.hitchBehind - std::cos(end.trailerYaw) * reach;
        EXPECT_LT(std::fabs((tx - goal.x) * std::cos(goal.yaw) - (tz - goal.z) * std::sin(goal.yaw)), o.goalTailOffset + 0.01f);
    }
}

}  // namespace

TEST(Planner, ClearanceIsTheDistanceToTheNearestSolidCell) {
    ap::Grid g = floorWith(6, 6, {});
    // The walls are the outer ring of cells: the middle is 2.85 m from the nearest ring centre.
    EXPECT_NEAR(g.clearance(0.0f, 0.0f), 2.85f, 0.08f);
    EXPECT_NEAR(g.clearance(-2.0f, 0.0f), 0.85f, 0.08f);
    EXPECT_EQ(g.clearance(10, 0), 0);
    // A floor whose edge cells are free: a hair off its low edges is off the grid all the same.
    ap::Grid open;
    open.x0 = -3, open.z0 = -3, open.cell = 0.5f, open.nx = 12, open.nz = 12;
    std::vector<std::uint8_t> blocked(144, 0);
    blocked[6 * 12 + 6] = 1;
    ap::computeClearance(open, blocked);
    EXPECT_GT(open.clearance(-2.9f, 0), 2);
    EXPECT_EQ(open.clearance(-3.1f, 0), 0);
    EXPECT_EQ(open.clearance(0, -3.1f), 0);
    EXPECT_EQ(open.clearance(3.0f, 0), 0);
    EXPECT_EQ(open.clearance(std::nanf(""), 0), 0);
}

TEST(Planner, AnglesWrapIntoOneTurn) {
    for (float a : {0.f, 0.3f, -0.3f, kPi, -kPi, kPi + 0.1f, -kPi - 0.1f, 2 * kPi - 0.01f, 3 * kPi + 0.2f, -5 * kPi + 0.4f, 40.f, -40.f}) {
        float w = ap::wrapAngle(a);
        EXPECT_GT(w, -kPi - 1e-6f) << a;
        EXPECT_LE(w, kPi + 1e-6f) << a;
        float turns = (a - w) / (2 * kPi);
        EXPECT_NEAR(turns, std::round(turns), 1e-4f) << a;
    }
}

TEST(Planner, ShortestArcsLandOnTheGoalForEveryKindOfTurn) {
    struct Case {
        ap::Pose from, to;
    } cases[] = {
        {{0, 0, 0}, {0, 20, 0}},                 // straight on
        {{0, 0, 0}, {10, 10, deg(90)}},          // quarter turn right
        {{0, 0, 0}, {-10, 10, deg(-90)}},        // and left
        {{0, 0, 0}, {3, 0, deg(180)}},           // a U-turn closer than two radii
        {{0, 0, 0}, {0, -8, deg(180)}},          // the goal behind, facing away
        {{0, 0, deg(30)}, {2, 1, deg(200)}},     // cramped
    };
    for (const Case& c : cases) {
        auto path = ap::shortestArcs(c.from, c.to, 5, 0.1f);
        ASSERT_FALSE(path.empty());
        EXPECT_NEAR(path.back().x, c.to.x, 0.03f);
        EXPECT_NEAR(path.back().z, c.to.z, 0.03f);
        EXPECT_NEAR(ap::wrapAngle(path.back().yaw - c.to.yaw), 0, 0.02f);
        // Never tighter than the radius.
        for (size_t i = 2; i < path.size(); ++i) {
            float turn = std::fabs(ap::wrapAngle(path[i].yaw - path[i - 1].yaw));
            float len = std::hypot(path[i].x - path[i - 1].x, path[i].z - path[i - 1].z);
            EXPECT_LE(turn, len / 5 + 1e-3f);
        }
    }
}

// The search's estimate must never say a pose is further from the place than some way of arcs
// and straights really is. Ways are driven from random pieces (forwards and in reverse, arcs no
// tighter than the radius), half of them in the shapes that are the shortest somewhere (turn,
// straight, turn; three or four turns with reversals between; a quarter turn before or after a
// straight), so a kind of way left out or mistaken shows as a longer estimate; every candidate
// it weighs really ends on the goal; and it reads the same both ways round and in the mirror.
TEST(Planner, TurningLengthIsNeverMoreThanAWayThatGetsThere) {
    const float r = 5;
    ap::VehicleShape bare;
    auto drive = [&](ap::Pose p, const std::vector<ap::Turn>& pieces) {
        for (const ap::Turn& t : pieces) p = ap::advance(bare, p, t.curvature, t.length);
        return p;
    };
    std::uint32_t seed = 12345;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    // Each piece: turn (+1, -1, 0 straight), direction (+1, -1), and length in radii: > 0 as
    // given, 0 random, -1 as long as the piece before.
    struct Piece {
        int turn, dir;
        float len;
    };
    const std::vector<std::vector<Piece>> shapes = {
        {{1, 1, 0}, {0, 1, 0}, {1, 1, 0}},
        {{1, 1, 0}, {0, 1, 0}, {-1, 1, 0}},
        {{1, 1, 0}, {-1, -1, 0}, {1, 1, 0}},
        {{1, 1, 0}, {-1, -1, 0}, {1, -1, 0}},
        {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}},
        {{1, 1, 0}, {-1, 1, 0}, {1, -1, -1}, {-1, -1, 0}},
        {{1, 1, 0}, {-1, -1, 0}, {1, -1, -1}, {-1, 1, 0}},
        {{1, 1, 0}, {-1, -1, kPi / 2}, {0, -1, 0}, {1, -1, 0}},
        {{1, 1, 0}, {-1, -1, kPi / 2}, {0, -1, 0}, {-1, -1, 0}},
        {{1, 1, 0}, {0, 1, 0}, {-1, 1, kPi / 2}, {1, -1, 0}},
        {{1, 1, 0}, {-1, -1, kPi / 2}, {0, -1, 0}, {1, -1, kPi / 2}, {-1, 1, 0}},
    };
    for (int n = 0; n < 4000; ++n) {
        ap::Pose from{rnd(-20, 20), rnd(-20, 20), rnd(-kPi, kPi)};
        std::vector<ap::Turn> way;
        if (n % 2 == 0) {
            const auto& shape = shapes[size_t(n / 2) % shapes.size()];
            float flip = rnd(0, 1) < 0.5f ? 1.f : -1.f, mirror = rnd(0, 1) < 0.5f ? 1.f : -1.f;
            for (const Piece& pc : shape) {
                float len = pc.len > 0 ? pc.len : pc.len < 0 ? std::fabs(way.back().length) / r : rnd(0, pc.turn ? 1.6f : 3);
                way.push_back({mirror * float(pc.turn) / r, flip * float(pc.dir) * len * r});
            }
        } else {
            for (int i = 0, count = 1 + n % 5; i < count; ++i) {
                int kind = int(rnd(0, 3)) - 1;
                way.push_back({float(kind) * rnd(0.2f, 1) / r, rnd(-1.6f, 1.6f) * r});
            }
        }
        float length = 0;
        for (const ap::Turn& t : way) length += std::fabs(t.length);
        ap::Pose to = drive(from, way);
        to.yaw = ap::wrapAngle(to.yaw);
        float est = ap::reedsSheppLength(from, to, r);
        ASSERT_LE(est, length + 1e-3f) << "way " << n;
        EXPECT_GE(est, std::hypot(to.x - from.x, to.z - from.z) - 1e-3f);
        EXPECT_GE(est, std::fabs(ap::wrapAngle(to.yaw - from.yaw)) * r - 1e-3f);
        EXPECT_NEAR(ap::reedsSheppLength(to, from, r), est, 2e-3f) << "way " << n;
        EXPECT_NEAR(ap::reedsSheppLength({-from.x, from.z, -from.yaw}, {-to.x, to.z, -to.yaw}, r), est, 2e-3f);
        if (n % 10 != 0) continue;
        auto candidates = ap::reedsSheppCandidates(from, to, r);
        ASSERT_FALSE(candidates.empty());
        for (const auto& c : candidates) {
            ap::Pose end = drive(from, c);
            ASSERT_NEAR(end.x, to.x, 2e-3f) << "way " << n;
            ASSERT_NEAR(end.z, to.z, 2e-3f) << "way " << n;
            ASSERT_NEAR(ap::wrapAngle(end.yaw - to.yaw), 0, 1e-3f) << "way " << n;
        }
    }
    // Straight back is as short as straight on; a quarter circle is a quarter circle.
    EXPECT_NEAR(ap::reedsSheppLength({0, 0, 0}, {0, -7, 0}, r), 7, 1e-3f);
    EXPECT_NEAR(ap::reedsSheppLength({0, 0, 0}, {r, r, kPi / 2}, r), kPi / 2 * r, 1e-3f);
}

TEST(Planner, TrailerSwingsOutOnATurnAndStraightensOnAStraight) {
    ap::VehicleShape s = truck();
    ap::Pose p{0, 0, 0, 0};
    p = ap::advance(s, p, 1 / 10.f, 8);  // turning right: the trailer lags to the left
    float bend = ap::wrapAngle(p.yaw - p.trailerYaw);
    EXPECT_GT(bend, 0.2f);
    p = ap::advance(s, p, 0, 40);
    EXPECT_LT(std::fabs(ap::wrapAngle(p.yaw - p.trailerYaw)), 0.02f);
}

TEST(Planner, ArcsMatchAFineIntegrationAndCloseOnThemselves) {
    // A car's arc is exact: a whole circle ends where it began, in one step or in many.
    ap::VehicleShape c = car();
    for (float sample : {0.1f, 100.f}) {
        ap::Pose p = ap::advanceBy(c, {1, 2, 0.3f}, 1 / 5.f, 2 * kPi * 5, sample);
        EXPECT_NEAR(p.x, 1, 1e-3f);
        EXPECT_NEAR(p.z, 2, 1e-3f);
        EXPECT_NEAR(ap::wrapAngle(p.yaw - 0.3f), 0, 1e-4f);
    }
    // A trailer carried in the planner's steps lands where the hinge's own equations, stepped a
    // thousand times finer, put it (to well within the goal's few degrees), forwards and in
    // reverse, turning either way: its heading turns by the hitch's sideways speed over its length.
    ap::VehicleShape t = truck();
    auto reference = [&](ap::Pose p, float curvature, float ds) {
        const int n = 20000;
        double x = p.x, z = p.z, yaw = p.yaw, ty = p.trailerYaw, h = double(ds) / n;
        for (int i = 0; i < n; ++i) {
            x += std::sin(yaw) * h;
            z += std::cos(yaw) * h;
            ty += (h * std::sin(yaw - ty) - t.hitchBehind * curvature * h * std::cos(yaw - ty)) / t.trailerLength;
            yaw += curvature * h;
        }
        return ap::Pose{float(x), float(z), float(yaw), float(ty)};
    };
    struct Case {
        float curvature, ds;
    } cases[] = {{1 / 9.f, 12}, {-1 / 9.f, 12}, {1 / 12.f, -6}, {0, -5}};
    for (const Case& k : cases) {
        ap::Pose from{0, 0, 0.2f, 0.35f};
        ap::Pose a = ap::advance(t, from, k.curvature, k.ds), b = reference(from, k.curvature, k.ds);
        EXPECT_NEAR(a.x, b.x, 2e-3f);
        EXPECT_NEAR(a.z, b.z, 2e-3f);
        EXPECT_NEAR(ap::wrapAngle(a.trailerYaw - b.trailerYaw), 0, 0.01f) << k.curvature << " " << k.ds;
    }
}

TEST(Planner, ParksInTheSituationsOfTheLevels) {
    ap::PlanOptions o;
    struct Case {
        const char* name;
        ap::Grid grid;
        ap::VehicleShape shape;
        ap::Pose start, goal;
        int endDir;  ///< how the last metres are driven; 0 either way
    };
    // Bays 2.9 m wide under a wall at z = 10, parked cars (4.1 x 1.8) either side of the free one.
    Box left{-3.8f, 5.0f, -2.0f, 9.1f}, right{2.0f, 5.0f, 3.8f, 9.1f}, wall{-20, 10, 20, 20};
    Case cases[] = {
        {"nose in between parked cars", floorWith(40, 30, {left, right, wall}), car(), {6, -8, deg(-90)},
         {0, 5.8f, 0}, 1},
        {"backed in between parked cars", floorWith(40, 30, {left, right, wall}), car(), {-6, -4, deg(90)},
         {0, 8.0f, deg(180)}, -1},
        {"parallel between two cars along a kerb", floorWith(40, 30, {{-9, 3, -4.3f, 4.8f}, {4.3f, 3, 9, 4.8f}, {-20, 5.3f, 20, 20}}),
         car(), {-10, -1, deg(90)}, {-1.3f, 3.9f, deg(90)}, 0},
        {"truck round a corner into a bay", floorWith(60, 50, {{-30, 12, 18, 25}}), truck(), {-12, -18, deg(90), deg(90)},
         {22, 2, 0}, 1},
        // An 11 m lane under a deck, nose first into a bay that ends by a wall, a car beside it:
        // a plain turn in leaves the trailer 7 degrees askew, so the way in must swing.
        {"truck from a narrow lane nose first into a bay", floorWith(60, 50, {{-30, 4, 30, 25}, {-30, -25, 30, -24}, {-12.7f, -11.6f, -10.9f, -7.5f}}),
         truck(), {9, -1.5f, deg(-90), deg(-90)}, {-16, -18.27f, deg(180)}, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ap::Plan p = ap::plan(c.grid, c.shape, c.start, c.goal, o);
        expectSound(c.grid, c.shape, p, c.goal, o);
        if (c.endDir != 0 && !p.points.empty()) {
            EXPECT_EQ(p.points.back().dir, c.endDir);
        }
    }
}

TEST(Planner, SaysWhyWhenThereIsNoWay) {
    ap::PlanOptions o;
    // A wall across the whole floor between start and goal.
    ap::Grid split = floorWith(20, 20, {{-10, -0.5f, 10, 0.5f}});
    ap::Plan p = ap::plan(split, car(), {0, -6, 0}, {0, 3, 0}, o);
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.why, "no way on the floor from the start to the place");
    // A place narrower than the car.
    ap::Grid narrow = floorWith(20, 20, {{-10, 4, -0.7f, 10}, {0.7f, 4, 10, 10}});
    p = ap::plan(narrow, car(), {0, -6, 0}, {0, 6, 0}, o);
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.why, "the place itself has no room for the vehicle");
}

// A reverse run as the planner gives it (a forward drive played backwards), started with the
// trailer folded off its planned angle and the rig beside the path, then driven on the planner's
// kinematics with the tractor's curvature from steerTrailerBack (or, for comparison, the plan's
// own curvature, which is what steering the tractor alone amounts to).
TEST(TrailerControl, HoldsAReversingTrailerOnThePlannedPath) {
    ap::VehicleShape s = truck();
    const float maxCurvature = std::tan(s.maxSteer) / s.wheelbase;
    struct Case {
        const char* name;
        float arc;              ///< curvature of the middle of the drive
        float foldOff, sideOff; ///< the start's error: radians of fold, metres sideways
    } cases[] = {
        {"straight back, folded 8 degrees", 0, deg(8), 0},
        {"round a bend, folded the other way and beside the path", 1 / 12.f, deg(-10), 0.3f},
        {"round the other bend, folded 12 degrees", -1 / 11.f, deg(12), -0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forwards: 4 m straight, a 10 m bend, 12 m straight; played backwards it ends where the
        // forward drive began, the trailer straight.
        std::vector<ap::PathPoint> path;
        ap::Pose p{0, 0, 0, 0};
        std::vector<ap::Pose> forward{p};
        for (auto [k, len] : {std::pair{0.f, 4.f}, {c.arc, 10.f}, {0.f, 12.f}})
            for (int i = 0; i < int(len * 10); ++i) forward.push_back(p = ap::advance(s, p, k, 0.1f));
        for (auto it = forward.rbegin(); it != forward.rend(); ++it) path.push_back({*it, -1});

        auto drive = [&](bool controlled) {
            ap::Pose q = path.front().pose;
            q.trailerYaw -= c.foldOff;
            q.x += std::cos(q.yaw) * c.sideOff;
            q.z -= std::sin(q.yaw) * c.sideOff;
            float worstFold = 0;
            size_t at = 0;
            for (int step = 0; step < 1200 && at + 1 < path.size(); ++step) {
                float bestD = 1e9f;
                for (size_t i = at; i < path.size() && i < at + 40; ++i) {
                    float d = std::hypot(path[i].pose.x - q.x, path[i].pose.z - q.z);
                    if (d < bestD) bestD = d, at = i;
                }
                float k = controlled ? ap::steerTrailerBack(s, q, path, at >= 20 ? at - 20 : 0, path.size()).curvature
                                     : ap::wrapAngle(path[std::min(at + 1, path.size() - 1)].pose.yaw - path[at].pose.yaw) / -0.1f;
                q = ap::advance(s, q, std::clamp(k, -maxCurvature, maxCurvature), -0.05f);
                worstFold = std::max(worstFold, std::fabs(ap::wrapAngle(q.yaw - q.trailerYaw)));
            }
            if (controlled) {
                EXPECT_LT(worstFold, s.hitchLimit);
            }
            return q;
        };
        ap::Pose end = drive(true);
        const ap::Pose& goal = path.back().pose;
        float gx, gz, ex, ez;
        ap::trailerAxle(s, goal, gx, gz);
        ap::trailerAxle(s, end, ex, ez);
        EXPECT_LT(std::fabs(ap::wrapAngle(end.trailerYaw - goal.trailerYaw)), deg(1.5f));
        EXPECT_LT(std::hypot(ex - gx, ez - gz), 0.2f);
        // Steering the tractor alone leaves the trailer folded far off at the end.
        ap::Pose loose = drive(false);
        EXPECT_GT(std::fabs(ap::wrapAngle(loose.trailerYaw - goal.trailerYaw)), deg(5));
    }
}
