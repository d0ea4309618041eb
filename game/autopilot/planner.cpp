#include "game/autopilot/planner.h"

#include "game/autopilot/reeds_shepp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace game::autopilot {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSample = 0.1f;  // spacing of path points and of the arc integration

float mod2pi(float a) {
    // fmod leaves an angle within a turn as it is: only others need it (most never do).
    if (!(a > -kTwoPi && a < kTwoPi)) a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Does the body's rectangle keep `margin` from every blocked cell? Discs that cover it are
// checked against the clearance grid: first a few large ones along its axis (enough in the
// open), then, near anything, small squares' circumscribed discs that hug the corners (those by the
// first large disc that had no room first: that is where a body that does not fit touches).
// (fx, fz) is the body's heading.
bool bodyFits(const Grid& g, const Body& b, float x, float z, float fx, float fz, float margin) {
    // A blocked cell centre may sit up to half a cell diagonal from the solid it stands for.
    const float slack = margin + 0.71f * g.cell;
    const float len = b.front + b.back;
    const float rx = fz, rz = -fx;
    int n = std::max(2, int(std::ceil(1.5f * len / (2 * b.halfWidth))) + 1);
    float half = len / (2 * n);
    float r = std::sqrt(b.halfWidth * b.halfWidth + half * half);
    int closed = -1;
    for (int i = 0; i < n && closed < 0; ++i) {
        float s = -b.back + half * (2 * i + 1);
        if (g.clearance(x + fx * s, z + fz * s) < r + slack) closed = i;
    }
    if (closed < 0) return true;
    const float piece = std::clamp(0.3f * b.halfWidth, 0.25f, 0.4f);
    int nl = std::max(1, int(std::ceil(len / piece))), nw = std::max(1, int(std::ceil(2 * b.halfWidth / piece)));
    float dl = len / nl, dw = 2 * b.halfWidth / nw;
    float need = 0.5f * std::sqrt(dl * dl + dw * dw) + slack;
    const int first = std::min(nl - 1, int(float(nl) * float(closed) / float(n)));
    for (int j = 0; j < nl; ++j) {
        int i = (first + j) % nl;
        float s = -b.back + dl * (i + 0.5f);
        for (int k = 0; k < nw; ++k) {
            float w = -b.halfWidth + dw * (k + 0.5f);
            if (g.clearance(x + fx * s + rx * w, z + fz * s + rz * w) < need) return false;
        }
    }
    return true;
}

// One straight or arc of a path: signed curvature (yaw per metre, forwards) and length.
struct Piece {
    float curvature, length;
};

// Where an arc of `curvature` over `ds` (signed) ends, trailer aside.
Pose arcEnd(Pose p, float curvature, float ds) {
    // Along the chord, which stays exact for the gentlest curve too.
    float turn = curvature * ds;
    float chord = std::fabs(turn) > 1e-6f ? 2 * std::sin(turn / 2) / curvature : ds;
    float mid = p.yaw + turn / 2;
    p.x += std::sin(mid) * chord;
    p.z += std::cos(mid) * chord;
    p.yaw = wrapAngle(p.yaw + turn);
    return p;
}

// std::lround for a small number, without the library's call: the difference from the whole
// part is exact, so halves go the same way.
std::int64_t roundHalfAway(float x) {
    float ax = std::fabs(x);
    std::int64_t r = std::int64_t(ax);
    if (ax - float(r) >= 0.5f) ++r;
    return x < 0 ? -r : r;
}

// Radians in (-pi, pi] for an angle at most a few turns off.
float wrapNear(float a) {
    while (a > kPi) a -= kTwoPi;
    while (a <= -kPi) a += kTwoPi;
    return a;
}

}  // namespace

// Drives an arc in n equal steps, each an exact arc of the tractor with the trailer's turn taken
// at its middle, calling emit(pose) after each; stops early (false) where emit says so. The
// headings are carried as unit vectors turned by fixed (tractor) or small (trailer) rotations:
// the planner spends most of its time here, and this needs no sine per step.
template <class Emit>
bool driveArc(const VehicleShape& s, const Pose& p0, float curvature, float ds, int n, Pose& end, Emit&& emit) {
    float h = ds / float(n);
    float turn = curvature * h;
    float chord = std::fabs(turn) > 1e-6f ? 2 * std::sin(turn / 2) / curvature : h;
    float ct = std::cos(turn), st = std::sin(turn);
    float mid = p0.yaw + turn / 2;
    float ms = std::sin(mid), mc = std::cos(mid);  // the tractor's heading halfway along a step
    float ty = p0.trailerYaw, ts = std::sin(ty), tc = std::cos(ty);
    const float hk = s.hitchBehind * curvature * h;
    Pose p = p0;
    for (int i = 0; i < n; ++i) {
        p.x += ms * chord;
        p.z += mc * chord;
        p.yaw = i + 1 < n ? wrapNear(p.yaw + turn) : wrapAngle(p0.yaw + curvature * ds);
        if (s.hasTrailer) {
            // The trailer's axle cannot slide sideways: the hitch's sideways motion turns it.
            float sinRel = ms * tc - mc * ts, cosRel = mc * tc + ms * ts;
            float d = (h * sinRel - hk * cosRel) / s.trailerLength;
            ty += d;
            float d2 = d * d, cd = 1 - d2 * (0.5f - d2 / 24), sd = d * (1 - d2 / 6);
            float nts = ts * cd + tc * sd, ntc = tc * cd - ts * sd;
            // Kept at unit length (first order is plenty this close to one).
            float kt = 1.5f - 0.5f * (nts * nts + ntc * ntc);
            ts = nts * kt, tc = ntc * kt;
            p.trailerYaw = p.yaw - wrapNear(p.yaw - ty);
        } else {
            p.trailerYaw = p.yaw;
        }
        float nms = ms * ct + mc * st, nmc = mc * ct - ms * st;
        float km = 1.5f - 0.5f * (nms * nms + nmc * nmc);
        ms = nms * km, mc = nmc * km;
        if (!emit(p)) {
            end = p;
            return false;
        }
    }
    end = p;
    return true;
}

namespace {

struct Word {
    float t, p, q;   // the three pieces' lengths in radii
    int s0, s1, s2;  // +1 turns towards growing yaw, -1 the other way, 0 straight
};

// The six forward-only families of arcs and straights between two poses, shortest first.
std::vector<Word> dubinsWords(const Pose& from, const Pose& to, float radius) {
    // In the plane (X = z, Y = x) the heading measured from X towards Y is the yaw itself.
    float dx = to.z - from.z, dy = to.x - from.x;
    float d = std::sqrt(dx * dx + dy * dy) / radius;
    float th = d > 1e-6f ? std::atan2(dy, dx) : 0.f;
    float a = mod2pi(from.yaw - th), b = mod2pi(to.yaw - th);
    float sa = std::sin(a), sb = std::sin(b), ca = std::cos(a), cb = std::cos(b), cab = std::cos(a - b);
    std::vector<Word> words;
    {  // LSL
        float p2 = 2 + d * d - 2 * cab + 2 * d * (sa - sb);
        if (p2 >= 0) {
            float t1 = std::atan2(cb - ca, d + sa - sb);
            words.push_back({mod2pi(-a + t1), std::sqrt(p2), mod2pi(b - t1), 1, 0, 1});
        }
    }
    {  // RSR
        float p2 = 2 + d * d - 2 * cab + 2 * d * (sb - sa);
        if (p2 >= 0) {
            float t1 = std::atan2(ca - cb, d - sa + sb);
            words.push_back({mod2pi(a - t1), std::sqrt(p2), mod2pi(-b + t1), -1, 0, -1});
        }
    }
    {  // LSR
        float p2 = -2 + d * d + 2 * cab + 2 * d * (sa + sb);
        if (p2 >= 0) {
            float p = std::sqrt(p2);
            float t2 = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.f, p);
            words.push_back({mod2pi(-a + t2), p, mod2pi(-b + t2), 1, 0, -1});
        }
    }
    {  // RSL
        float p2 = d * d - 2 + 2 * cab - 2 * d * (sa + sb);
        if (p2 >= 0) {
            float p = std::sqrt(p2);
            float t2 = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.f, p);
            words.push_back({mod2pi(a - t2), p, mod2pi(b - t2), -1, 0, 1});
        }
    }
    {  // RLR
        float c = (6 - d * d + 2 * cab + 2 * d * (sa - sb)) / 8;
        if (std::fabs(c) <= 1) {
            float p = mod2pi(kTwoPi - std::acos(c));
            float t = mod2pi(a - std::atan2(ca - cb, d - sa + sb) + p / 2);
            words.push_back({t, p, mod2pi(a - b - t + p), -1, 1, -1});
        }
    }
    {  // LRL
        float c = (6 - d * d + 2 * cab + 2 * d * (sb - sa)) / 8;
        if (std::fabs(c) <= 1) {
            float p = mod2pi(kTwoPi - std::acos(c));
            float t = mod2pi(-a - std::atan2(ca - cb, d + sa - sb) + p / 2);
            words.push_back({t, p, mod2pi(b - a - t + p), 1, -1, 1});
        }
    }
    std::sort(words.begin(), words.end(),
              [](const Word& l, const Word& r) { return l.t + l.p + l.q < r.t + r.p + r.q; });
    return words;
}

// Length of the shortest of those paths, unchecked: a quick estimate for the search.
float dubinsLength(const Pose& from, const Pose& to, float radius) {
    std::vector<Word> words = dubinsWords(from, to, radius);
    return words.empty() ? kInf : (words[0].t + words[0].p + words[0].q) * radius;
}

// The shortest of those paths that really lands on `to`, as pieces; empty when none does.
std::vector<Piece> dubins(const Pose& from, const Pose& to, float radius) {
    for (const Word& w : dubinsWords(from, to, radius)) {
        std::vector<Piece> pieces;
        float lens[3] = {w.t, w.p, w.q};
        int kinds[3] = {w.s0, w.s1, w.s2};
        for (int i = 0; i < 3; ++i)
            if (lens[i] * radius > 1e-4f) pieces.push_back({kinds[i] / radius, lens[i] * radius});
        // Only a word that really ends on the goal counts (guards every formula above). An arc
        // is exact in one step, so each piece is one.
        Pose p = from;
        for (const Piece& pc : pieces) p = arcEnd(p, pc.curvature, pc.length);
        if (std::hypot(p.x - to.x, p.z - to.z) < 0.02f && std::fabs(wrapAngle(p.yaw - to.yaw)) < 0.01f)
            return pieces;
    }
    return {};
}

struct Node {
    Pose pose;
    float g = 0;
    int parent = -1;
    float curvature = 0;
    int dir = 1;
    float steer = 0;
    float length = 0;  ///< of the move that led here
    float h = 0;       ///< the estimate it was queued with
    bool bounded = false;  ///< the turning bound is in h
};

// The cheapest node found so far in each cell of the search, with its cost: open addressing in
// flat arrays, since the search looks a cell up for every move it tries.
class BestInCell {
public:
    BestInCell() { grow(1 << 12); }
    /// The node's index, or -1; `g` gets its cost.
    int find(std::uint64_t key, float& g) const {
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            if (keys_[i] == kEmpty) return -1;
            if (keys_[i] == key) {
                g = entries_[i].g;
                return entries_[i].node;
            }
        }
    }
    void set(std::uint64_t key, int node, float g) {
        if (2 * (count_ + 1) > keys_.size()) grow(2 * keys_.size());
        size_t i = slot(key);
        while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
        if (keys_[i] == kEmpty) ++count_;
        keys_[i] = key;
        entries_[i] = {node, g};
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);  // no cell key has every bit set
    struct Entry {
        int node;
        float g;
    };
    size_t slot(std::uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_; }
    void grow(size_t size) {
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<Entry> entries = std::move(entries_);
        keys_.assign(size, kEmpty);
        entries_.assign(size, Entry{-1, 0});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1) --shift_;
        count_ = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty) set(keys[i], entries[i].node, entries[i].g);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<Entry> entries_;
    size_t mask_ = 0, count_ = 0;
    int shift_ = 64;
};

// Metres of free floor from every cell to the goal, round obstacles, on the clearance grid.
std::vector<float> distanceToGoal(const Grid& g, float gx, float gz, float needClear) {
    std::vector<float> dist(size_t(g.nx) * g.nz, kInf);
    int cx = int(std::floor((gx - g.x0) / g.cell)), cz = int(std::floor((gz - g.z0) / g.cell));
    if (cx < 0 || cz < 0 || cx >= g.nx || cz >= g.nz) return dist;
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[size_t(cz) * g.nx + cx] = 0;
    open.push({0.f, cz * g.nx + cx});
    const int ox[8] = {1, -1, 0, 0, 1, 1, -1, -1}, oz[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    const float oc[8] = {1, 1, 1, 1, 1.41421f, 1.41421f, 1.41421f, 1.41421f};
    float goalZone = 1.5f;  // the place itself may be tighter than the way to it
    while (!open.empty()) {
        auto [d, i] = open.top();
        open.pop();
        if (d > dist[size_t(i)]) continue;
        int x = i % g.nx, z = i / g.nx;
        for (int k = 0; k < 8; ++k) {
            int nx = x + ox[k], nz = z + oz[k];
            if (nx < 0 || nz < 0 || nx >= g.nx || nz >= g.nz) continue;
            size_t j = size_t(nz) * g.nx + nx;
            float nd = d + oc[k] * g.cell;
            if (g.clear[j] < needClear && nd > goalZone) continue;
            if (g.clear[j] <= 0) continue;
            if (nd < dist[j]) {
                dist[j] = nd;
                open.push({nd, int(j)});
            }
        }
    }
    return dist;
}

}  // namespace

float wrapAngle(float a) {
    a += kPi;
    if (!(a > -kTwoPi && a < kTwoPi)) a = std::fmod(a, kTwoPi);
    if (a <= 0) a += kTwoPi;
    return a - kPi;
}

float VehicleShape::radius(float lockShare) const {
    return wheelbase / std::tan(std::max(0.05f, maxSteer * lockShare));
}

bool Grid::inside(float x, float z) const {
    int i = int(std::floor((x - x0) / cell)), k = int(std::floor((z - z0) / cell));
    return i >= 0 && k >= 0 && i < nx && k < nz;
}

float Grid::clearance(float x, float z) const {
    // On the grid the whole part is the floor; anything else (and NaN) is off it.
    float u = (x - x0) / cell, v = (z - z0) / cell;
    if (!(u >= 0 && v >= 0 && u < float(nx) && v < float(nz))) return 0;
    return clear[size_t(int(v)) * nx + size_t(int(u))];
}

void computeClearance(Grid& g, const std::vector<std::uint8_t>& blocked) {
    // Exact squared distance transform, one dimension at a time (lower envelope of parabolas).
    const float big = 1e20f;
    size_t n = size_t(g.nx) * g.nz;
    std::vector<float> f(n);
    for (size_t i = 0; i < n; ++i) f[i] = blocked[i] ? 0.f : big;
    auto pass = [&](int count, int stride, int lines, int lineStride) {
        std::vector<float> src(count), out(count), zs(count + 1);
        std::vector<int> v(count);
        for (int line = 0; line < lines; ++line) {
            float* base = f.data() + size_t(line) * lineStride;
            for (int q = 0; q < count; ++q) src[q] = base[size_t(q) * stride];
            int k = 0;
            v[0] = 0;
            zs[0] = -big;
            zs[1] = big;
            for (int q = 1; q < count; ++q) {
                float s;
                for (;;) {
                    int p = v[k];
                    s = ((src[q] + float(q) * q) - (src[p] + float(p) * p)) / (2.f * (q - p));
                    if (s > zs[k] || k == 0) break;
                    --k;
                }
                if (s <= zs[k] && k == 0) {
                    v[0] = q;
                    zs[1] = big;
                    continue;
                }
                ++k;
                v[k] = q;
                zs[k] = s;
                zs[k + 1] = big;
            }
            k = 0;
            for (int q = 0; q < count; ++q) {
                while (zs[k + 1] < q) ++k;
                float dq = float(q - v[k]);
                out[q] = dq * dq + src[v[k]];
            }
            for (int q = 0; q < count; ++q) base[size_t(q) * stride] = out[q];
        }
    };
    pass(g.nx, 1, g.nz, g.nx);   // along x, each row
    pass(g.nz, g.nx, g.nx, 1);   // along z, each column
    g.clear.resize(n);
    for (size_t i = 0; i < n; ++i) g.clear[i] = f[i] >= big * 0.5f ? 1e6f : std::sqrt(f[i]) * g.cell;
}

Pose advance(const VehicleShape& s, const Pose& p0, float curvature, float ds) { return advanceBy(s, p0, curvature, ds, kSample); }

Pose advanceBy(const VehicleShape& s, const Pose& p0, float curvature, float ds, float sample) {
    // Without a trailer an arc is exact in one step.
    if (!s.hasTrailer) {
        Pose p = arcEnd(p0, curvature, ds);
        p.trailerYaw = p.yaw;
        return p;
    }
    Pose end;
    driveArc(s, p0, curvature, ds, std::max(1, int(std::ceil(std::fabs(ds) / sample))), end, [](const Pose&) { return true; });
    return end;
}

bool fits(const Grid& g, const VehicleShape& s, const Pose& p, float margin) {
    const float fx = std::sin(p.yaw), fz = std::cos(p.yaw);
    if (!bodyFits(g, s.cab, p.x, p.z, fx, fz, margin)) return false;
    if (!s.hasTrailer) return true;
    if (std::fabs(wrapAngle(p.yaw - p.trailerYaw)) > s.hitchLimit) return false;
    const float tx = std::sin(p.trailerYaw), tz = std::cos(p.trailerYaw);
    float hx = p.x - fx * s.hitchBehind, hz = p.z - fz * s.hitchBehind;
    float ax = hx - tx * s.trailerLength, az = hz - tz * s.trailerLength;
    return bodyFits(g, s.trailer, ax, az, tx, tz, margin);
}

std::vector<Pose> shortestArcs(const Pose& from, const Pose& to, float radius, float spacing) {
    std::vector<Pose> out;
    VehicleShape bare;
    std::vector<Piece> pieces = dubins(from, to, radius);
    if (pieces.empty()) return out;
    Pose p = from;
    out.push_back(p);
    for (const Piece& pc : pieces) {
        int n = std::max(1, int(std::ceil(pc.length / spacing)));
        driveArc(bare, p, pc.curvature, pc.length, n, p, [&](const Pose& q) {
            out.push_back(q);
            return true;
        });
    }
    return out;
}

Plan plan(const Grid& g, const VehicleShape& s, const Pose& start, const Pose& goalIn, const PlanOptions& o) {
    Plan result;
    Pose goal = goalIn;
    goal.trailerYaw = goal.yaw;
    if (!fits(g, s, goal, o.margin * 0.5f)) {
        result.why = "the place itself has no room for the vehicle";
        return result;
    }
    const float radius = s.radius(o.lockShare);
    // A trailer comes out straight only after a long straight: its goal is reached along the
    // goal's own axis, forwards from behind or in reverse from ahead, over a run-in. The shortest
    // arcs (no obstacles) to the run-in's start tell the search which way to come at it.
    const float approach = 1.5f * s.trailerLength;
    const float gfx = std::sin(goal.yaw), gfz = std::cos(goal.yaw);
    Pose behind = goal, ahead = goal;
    behind.x -= gfx * approach, behind.z -= gfz * approach;
    ahead.x += gfx * approach, ahead.z += gfz * approach;
    ahead.yaw += kPi;  // reversing in is the mirror image of driving forwards

    // A trailer that must come in forwards is searched for back from the goal: every pose that
    // search reaches is one from which its moves end exactly on the goal, trailer straight. The
    // start joins it by a shot, and the trailer is carried forwards over the whole way: driven
    // forwards its angle settles, so what the shot left it with fades out before the goal.
    const bool backwards = o.fromGoal && s.hasTrailer;
    const Pose root = backwards ? goal : start, target = backwards ? start : goal;
    std::vector<float> toTarget = distanceToGoal(g, target.x, target.z, s.cab.halfWidth + o.margin * 0.5f);
    // The estimate comes in two parts: the floor's distance, cheap, when a move is made; and the
    // shortest way of arcs of the radius, forwards or in reverse, with nothing in the way, only
    // once the move comes up for its turn (most never do), when it may send it further back.
    // A truck's search back from its place has it only where asked (see planFor()): the bound
    // holds there too, but its ways are ones the trailer follower drove worse.
    const bool turning = !backwards || o.turningBack;
    auto turningBound = [&](const Pose& p) { return reedsSheppLength(p, target, radius); };
    auto heuristic = [&](const Pose& p) {
        int i = int(std::floor((p.x - g.x0) / g.cell)), k = int(std::floor((p.z - g.z0) / g.cell));
        float h = (i < 0 || k < 0 || i >= g.nx || k >= g.nz) ? kInf : toTarget[size_t(k) * g.nx + i];
        h = std::max(h, std::hypot(p.x - target.x, p.z - target.z));
        if (s.hasTrailer && !backwards && std::isfinite(h)) {
            Pose back = p;
            back.yaw += kPi;
            h = std::max(h, approach + std::min(dubinsLength(p, behind, radius), dubinsLength(back, ahead, radius)));
        }
        return h;
    };
    if (!std::isfinite(heuristic(root))) {
        result.why = "no way on the floor from the start to the place";
        return result;
    }

    const float posRes = std::max(0.3f, o.step * 0.45f);
    const int yawBins = std::max(8, o.yawBins);
    const float yawRes = kTwoPi / float(yawBins);
    const float trailerRes = 2.f * yawRes;
    auto key = [&](const Pose& p) -> std::uint64_t {
        std::int64_t ix = std::int64_t(std::floor(p.x / posRes)) & 0xFFFF;
        std::int64_t iz = std::int64_t(std::floor(p.z / posRes)) & 0xFFFF;
        std::int64_t iy = roundHalfAway(mod2pi(p.yaw) / yawRes) % yawBins;
        std::int64_t it = s.hasTrailer ? (roundHalfAway(wrapAngle(p.yaw - p.trailerYaw) / trailerRes) & 0xFF) : 0;
        return std::uint64_t(ix | (iz << 16) | (iy << 32) | (it << 40));
    };
    // The trailer's tail must stand on the goal's axis too (the place judges the tail's marker).
    auto trailerInLine = [&](const Pose& p, float slack = 1) {
        if (!s.hasTrailer) return true;
        if (std::fabs(wrapAngle(p.trailerYaw - goal.yaw)) > slack * o.goalTrailerYaw) return false;
        float reach = s.trailerLength + s.trailer.back;
        float tx = p.x - std::sin(p.yaw) * s.hitchBehind - std::sin(p.trailerYaw) * reach;
        float tz = p.z - std::cos(p.yaw) * s.hitchBehind - std::cos(p.trailerYaw) * reach;
        return std::fabs((tx - goal.x) * gfz - (tz - goal.z) * gfx) <= slack * o.goalTailOffset;
    };
    auto atGoal = [&](const Pose& p) {
        return std::hypot(p.x - goal.x, p.z - goal.z) <= o.goalDistance &&
               std::fabs(wrapAngle(p.yaw - goal.yaw)) <= o.goalYaw && trailerInLine(p);
    };

    std::vector<Node> nodes;
    BestInCell best;
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    Node first;
    first.pose = root;
    if (!s.hasTrailer) first.pose.trailerYaw = root.yaw;
    first.dir = 0;
    first.h = heuristic(root);
    nodes.push_back(first);
    open.push({o.heuristicWeight * first.h, 0});
    best.set(key(root), 0, 0.f);

    // A shot to the goal along the shortest arcs, forwards or (mirrored) in reverse, ending on a
    // straight run-in: a trailer needs several of its lengths of straight to line up behind.
    // Wide arcs too: at full lock the trailer folds further than a short straight can undo.
    struct Shot {
        float radius, runIn;
    };
    std::vector<Shot> shots;
    if (s.hasTrailer) {
        for (float runIn : {1.2f, 2.0f})
            for (float wide : {1.f, 1.5f}) shots.push_back({radius * wide, runIn * s.trailerLength});
    } else {
        // A straight of about the body's length lets the follower settle before a tight gap.
        float len = s.cab.front + s.cab.back;
        shots = {{radius, len}, {radius, 0.4f * len}, {radius, 0.f}};
    }
    // A start already inside the margin (a long trailer by a wall) may move off with less room.
    Pose startPose = start;
    if (!s.hasTrailer) startPose.trailerYaw = start.yaw;
    const bool startFits = fits(g, s, startPose, o.margin);
    auto startMargin = [&](float gone) { return !startFits && gone < 4 ? -0.15f : o.margin; };
    struct Leg {
        Pose start;
        float curvature, step;
        int first, n;  ///< the path's points it makes, from index first on
    };
    std::vector<Leg> legs;
    auto shoot = [&](const Pose& from, float fromG, int dir, std::vector<PathPoint>& out) -> bool {
        for (auto [shotRadius, runIn] : shots) {
            Pose a = from, b = goal;
            b.x -= dir * std::sin(goal.yaw) * runIn;
            b.z -= dir * std::cos(goal.yaw) * runIn;
            if (dir < 0) {
                a.yaw += kPi;
                b.yaw += kPi;
            }
            std::vector<Piece> pieces = dubins(a, b, shotRadius);
            if (pieces.empty()) continue;
            if (runIn > 0) pieces.push_back({0, runIn});
            Pose p = from;
            out.clear();
            // Every third point is checked (the margin covers the 0.3 m between), as it is
            // driven, so a shot into a wall stops there. A trailer's shot is checked only once it
            // ends in line: that is the cheaper test for it.
            auto room = [&](const PathPoint& pt, size_t i) { return fits(g, s, pt.pose, startMargin(fromG + 0.1f * float(i))); };
            bool ok = true;
            if (!s.hasTrailer) {
                // Most shots have no room. The points the drive below would check (every third
                // of its 0.1 m points, and the end) are found along each piece's exact arc and
                // checked in an order that meets a wall soon: the end, then every 16th of them,
                // every 8th between those, and so on. The path's points only for a shot with room.
                legs.clear();
                Pose at = from;
                int first = 0;
                for (const Piece& pc : pieces) {
                    int n = std::max(1, int(std::ceil(pc.length / kSample)));
                    float k = dir < 0 ? -pc.curvature : pc.curvature;
                    legs.push_back({at, k, dir * pc.length / float(n), first, n});
                    at = arcEnd(at, k, dir * pc.length);
                    first += n;
                }
                if (!fits(g, s, at, o.margin)) continue;
                auto pointAt = [&](int i) {
                    size_t l = 0;
                    while (i >= legs[l].first + legs[l].n) ++l;
                    const Leg& leg = legs[l];
                    return arcEnd(leg.start, leg.curvature, leg.step * float(i - leg.first + 1));
                };
                const size_t count = size_t(first) / 3;  // points 2, 5, 8...
                for (size_t stride = 16; stride > 0 && ok; stride /= 2)
                    for (size_t k = 0; k < count && ok; k += stride)
                        if (stride == 16 || k % (2 * stride) != 0)
                            ok = fits(g, s, pointAt(int(3 * k + 2)), startMargin(fromG + kSample * float(3 * k + 2)));
                if (!ok) continue;
                for (const Piece& pc : pieces) {
                    int n = std::max(1, int(std::ceil(pc.length / kSample)));
                    driveArc(s, p, dir < 0 ? -pc.curvature : pc.curvature, dir * pc.length, n, p, [&](const Pose& q) {
                        out.push_back({q, dir});
                        return true;
                    });
                }
                return true;
            }
            for (const Piece& pc : pieces) {
                int n = std::max(1, int(std::ceil(pc.length / kSample)));
                // Mirrored: the same arc driven backwards needs the opposite lock.
                ok = driveArc(s, p, dir < 0 ? -pc.curvature : pc.curvature, dir * pc.length, n, p, [&](const Pose& q) {
                    out.push_back({q, dir});
                    return s.hasTrailer || out.size() % 3 != 0 || room(out.back(), out.size() - 1);
                });
                if (!ok) break;
            }
            if (!ok || !trailerInLine(p) || !fits(g, s, p, o.margin)) continue;
            for (size_t i = 2; s.hasTrailer && i < out.size() && ok; i += 3) ok = room(out[i], i);
            if (ok) return true;
        }
        out.clear();
        return false;
    };

    // Backwards: from the start along the shortest arcs (forwards or reversing) to node `ni`,
    // then the search's moves to the goal, driven from the start's own trailer angle.
    auto join = [&](int ni, std::vector<PathPoint>& out) -> bool {
        std::vector<Piece> tail;  // signed lengths: negative in reverse
        float ahead = 0;          // metres forwards less metres in reverse, from the node on
        for (int i = ni; i > 0; i = nodes[size_t(i)].parent) {
            const Node& nd = nodes[size_t(i)];
            tail.push_back({nd.curvature, nd.dir * nd.length});
            ahead += nd.dir * nd.length;
        }
        const Pose& at = nodes[size_t(ni)].pose;
        auto room = [&](size_t i) { return fits(g, s, out[i].pose, startMargin(0.1f * float(i))); };
        // Appends the pieces to `out` from p; with `check`, every third point is checked for room
        // as it comes and the first that has none stops the drive (false).
        auto drive = [&](Pose& p, const std::vector<Piece>& pieces, bool check) {
            for (const Piece& pc : pieces) {
                int n = std::max(1, int(std::ceil(std::fabs(pc.length) / kSample)));
                int d = pc.length < 0 ? -1 : 1;
                bool ok = driveArc(s, p, pc.curvature, pc.length, n, p, [&](const Pose& q) {
                    out.push_back({q, d});
                    return !check || out.size() % 3 != 0 || room(out.size() - 1);
                });
                if (!ok) return false;
            }
            return true;
        };
        for (int dir : {1, -1}) {
            if (dir < 0 && !o.allowReverse) continue;
            for (float wide : {1.f, 1.4f}) {
                Pose a = startPose, b = at;
                if (dir < 0) {
                    a.yaw += kPi;
                    b.yaw += kPi;
                }
                std::vector<Piece> pieces = dubins(a, b, radius * wide);
                if (pieces.empty() && std::hypot(a.x - b.x, a.z - b.z) > 0.05f) continue;
                for (Piece& pc : pieces) pc = {dir < 0 ? -pc.curvature : pc.curvature, dir * pc.length};
                // The trailer's angle at the node (a coarse look) against the one the search gave
                // it: driven forwards the difference fades, in reverse it grows. Far off, the rest
                // is not worth driving.
                Pose q = startPose;
                for (const Piece& pc : pieces) q = advanceBy(s, q, pc.curvature, pc.length, 0.5f);
                float off = std::fabs(wrapAngle((q.yaw - q.trailerYaw) - (at.yaw - at.trailerYaw)));
                if (off * std::exp(-ahead / s.trailerLength) > 3 * o.goalTrailerYaw) continue;
                out.clear();
                out.push_back({startPose, !pieces.empty() ? dir : (tail.empty() || tail[0].length > 0 ? 1 : -1)});
                // The shot first, checked as it goes (it is what most often hits something);
                // then the search's moves, which had room with the trailer as the search had it.
                Pose p = startPose;
                if (!drive(p, pieces, true)) continue;
                // A coarse drive of the rest tells most misses without the fine one.
                Pose c = p;
                for (const Piece& pc : tail) c = advanceBy(s, c, pc.curvature, pc.length, 0.5f);
                if (!trailerInLine(c, 2)) continue;
                size_t checked = out.size();
                drive(p, tail, false);
                if (!trailerInLine(p) || std::hypot(p.x - goal.x, p.z - goal.z) > o.goalDistance || !fits(g, s, p, o.margin))
                    continue;
                bool ok = true;
                for (size_t i = 2; i < out.size() && ok; i += 3) ok = i < checked || room(i);
                if (ok) return true;
            }
        }
        out.clear();
        return false;
    };

    const float steers[5] = {-1, -0.5f, 0, 0.5f, 1};
    std::vector<PathPoint> shot;
    std::vector<Pose> samples[2];  // the points of a move that are checked for room
    int reached = -1;
    while (!open.empty() && result.expansions < o.maxExpansions) {
        auto [f, ni] = open.top();
        open.pop();
        float bestG;
        if (best.find(key(nodes[size_t(ni)].pose), bestG) != ni) continue;  // a cheaper way to this cell came later
        if (turning && !nodes[size_t(ni)].bounded) {
            Node& n = nodes[size_t(ni)];
            n.bounded = true;
            n.h = std::max(n.h, turningBound(n.pose));
            float nf = n.g + o.heuristicWeight * n.h;
            if (nf > f) {
                open.push({nf, ni});
                continue;
            }
        }
        Node cur = nodes[size_t(ni)];
        ++result.expansions;
        if (o.keepExplored) result.explored.push_back(cur.pose);
        if (!backwards && atGoal(cur.pose)) {
            reached = ni;
            break;
        }
        float h = std::hypot(cur.pose.x - target.x, cur.pose.z - target.z);
        if (h < 45 && (result.expansions % (s.hasTrailer ? 7 : 3) == 1 || h < 6)) {
            bool hit = backwards ? join(ni, shot)
                                 : shoot(cur.pose, cur.g, 1, shot) || (o.allowReverse && shoot(cur.pose, cur.g, -1, shot));
            if (hit) {
                reached = ni;
                break;
            }
            shot.clear();
        }
        for (int dir : {1, -1}) {
            if (dir < 0 && !o.allowReverse) continue;
            for (float st : steers) {
                float k = st / radius;
                auto costOf = [&](float l) {
                    float c = l * (dir < 0 ? o.reverseCost : 1.f) + 0.3f * std::fabs(st - cur.steer) + 0.1f * std::fabs(st);
                    if (cur.dir != 0 && dir != cur.dir) c += o.switchCost;
                    return cur.g + c;
                };
                // A full move, or where that hits something a short one (a tight place's first
                // metre back from the goal). Each is driven and its end looked up before its room
                // is checked: where a cheaper way to both ends is known already, neither needs
                // it. The short one is driven only when it can matter (the full one's end is
                // known, or it has no room): most moves never need it.
                const float lens[2] = {o.step, std::min(o.step, 1.05f * posRes)};
                Pose ends[2];
                bool known[2];
                auto driveMove = [&](int m) {
                    // Checked every checkEvery metres; a trailer is carried in steps of kSample.
                    int n = std::max(1, int(std::ceil(lens[m] / o.checkEvery)));
                    int per = s.hasTrailer ? std::max(1, int(std::ceil(lens[m] / float(n) / kSample - 1e-4f))) : 1;
                    int count = 0;
                    std::vector<Pose>& at = samples[m];
                    at.clear();
                    driveArc(s, cur.pose, k, (backwards ? -dir : dir) * lens[m], n * per, ends[m], [&](const Pose& q) {
                        if (++count % per == 0) at.push_back(q);
                        return true;
                    });
                    float knownG;
                    known[m] = best.find(key(ends[m]), knownG) >= 0 && knownG <= costOf(lens[m]);
                };
                driveMove(0);
                if (known[0]) {
                    driveMove(1);
                    if (known[1]) continue;
                }
                const float keep = backwards ? o.margin : startMargin(cur.g);
                Pose p;
                float len = 0;
                // The end first (where a move from a pose with room mostly runs out of it), then
                // the rest: the same checks, fewer of them when it fails.
                auto room = [&](const std::vector<Pose>& at) {
                    return fits(g, s, at.back(), keep) && std::all_of(at.begin(), at.end() - 1, [&](const Pose& q) { return fits(g, s, q, keep); });
                };
                if (room(samples[0])) {
                    p = ends[0];
                    len = lens[0];
                } else {
                    if (!known[0]) driveMove(1);
                    if (room(samples[1])) {
                        p = ends[1];
                        len = lens[1];
                    }
                }
                if (len <= 0) continue;
                float ng = costOf(len);
                std::uint64_t kk = key(p);
                float knownG;
                if (best.find(kk, knownG) >= 0 && knownG <= ng) continue;
                Node nn;
                nn.pose = p;
                nn.g = ng;
                nn.parent = ni;
                nn.curvature = k;
                nn.dir = dir;
                nn.steer = st;
                nn.length = len;
                nn.h = heuristic(p);
                nodes.push_back(nn);
                int idx = int(nodes.size()) - 1;
                best.set(kk, idx, ng);
                open.push({ng + o.heuristicWeight * nn.h, idx});
            }
        }
    }
    if (reached < 0) {
        result.why = result.expansions >= o.maxExpansions ? "the search gave up after " + std::to_string(result.expansions) + " moves"
                                                            : "no path keeps the margin";
        return result;
    }
    result.found = true;
    if (backwards) {
        result.points = std::move(shot);
        return result;
    }
    std::vector<int> chain;
    for (int i = reached; i > 0; i = nodes[size_t(i)].parent) chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    Pose p = nodes[0].pose;
    result.points.push_back({p, chain.empty() ? (shot.empty() ? 1 : shot.front().dir) : nodes[size_t(chain[0])].dir});
    for (int i : chain) {
        const Node& nd = nodes[size_t(i)];
        int n = std::max(1, int(std::ceil(nd.length / kSample)));
        driveArc(s, p, nd.curvature, nd.dir * nd.length, n, p, [&](const Pose& q) {
            result.points.push_back({q, nd.dir});
            return true;
        });
    }
    result.points.insert(result.points.end(), shot.begin(), shot.end());
    return result;
}

Plan planFor(const Grid& grid, const VehicleShape& shape, const Pose& start, const Pose& goal, bool keepExplored) {
    PlanOptions o;
    o.keepExplored = keepExplored;
    bool big = shape.cab.front + shape.cab.back > 6 || shape.hasTrailer;
    o.step = big ? 1.5f : 1.0f;
    o.margin = big ? 0.3f : 0.25f;
    // A heavy vehicle slides wide of its geometric lock: keep more of it for the follower.
    if (big && !shape.hasTrailer) o.lockShare = 0.65f;
    // With the turning bound in the estimate a car's search can be greedier: on the tight car
    // levels a third of the moves for plans as long (a bus's gates want the broader search).
    if (!big) o.heuristicWeight = 1.8f;
    if (shape.hasTrailer) {
        o.reverseCost = 3;
        // The place feels for the trailer's tail at its sides: keep it well on the axis.
        o.goalTrailerYaw = 0.07f;
        o.goalTailOffset = 0.25f;
    }
    // The first tries give up early: a place that needs a long search usually needs the next try.
    o.maxExpansions = 40000;
    // A bus's wide arcs find their way in a few thousand moves or not at all (the bench: at
    // most 3700 with the turning bound).
    if (big && !shape.hasTrailer) o.maxExpansions = 6000;
    // A trailer's first try (coarse cells, below): at most 18800 where it found a way in the
    // truck drive bench (every search of every run); where it found none it gave up at the cap
    // or ran out of poses.
    if (shape.hasTrailer) o.maxExpansions = 24000;
    // A trailer is first searched for with the fold kept well inside the hitch's limit: reversing
    // near the limit the tractor's lock hardly moves the fold, so the driver cannot hold it there.
    // (A start folded further keeps its own.)
    VehicleShape gentle = shape;
    gentle.hitchLimit = std::min(shape.hitchLimit, std::max(0.8f, std::fabs(wrapAngle(start.yaw - start.trailerYaw)) + 0.1f));
    // From a start with the trailer straight behind (a level's start) the first try knows the
    // start's heading too (the turning bound: truck levels 6 and 7 in a quarter of the moves).
    // A replan from a folded trailer keeps the plain estimate there: with the bound, Truck1's
    // replan at a cusp on truck level 4 found a way that drove it into a post.
    const bool straightStart = shape.hasTrailer && std::fabs(wrapAngle(start.yaw - start.trailerYaw)) < 0.05f;
    o.turningBack = straightStart;
    // A trailer's first try in cells of 10 degrees of heading and 20 of fold (not 5 and 10): its
    // tree of four dimensions covers the floor round the start in a fraction of the moves (truck
    // levels 2, 4 and 5 then join in the first try). Coarser cells keep fewer ways, so where
    // they have none left the later tries search the finer ones.
    if (shape.hasTrailer) o.yawBins = 36;
    Plan p = plan(grid, shape.hasTrailer ? gentle : shape, start, goal, o);
    o.turningBack = false;
    o.yawBins = PlanOptions{}.yawBins;
    o.maxExpansions = 40000;
    int spent = p.expansions, tries = 1;
    auto again = [&] {
        p = plan(grid, shape, start, goal, o);
        spent += p.expansions;
        ++tries;
    };
    // A trailer's later tries look first in the coarse cells, capped, then in the fine ones: the
    // coarse tree finds the tight ways in a third to a half of the moves where it finds them at
    // all, and the fine search still has every way the coarse cells miss.
    auto coarseFirst = [&] {
        int cap = o.maxExpansions;
        o.maxExpansions = 40000;
        o.yawBins = 36;
        again();
        o.yawBins = PlanOptions{}.yawBins;
        o.maxExpansions = cap;
        if (!p.found) again();
    };
    // The trailer's full fold, for a replan from a folded trailer: it finds a way quickly or not
    // at all (at most 11000 moves in the drive bench). From a trailer straight behind (a level's
    // start) it found none in that bench where the smaller margin's try then found one, so
    // there that try comes first.
    auto fullFold = [&] {
        int cap = o.maxExpansions;
        o.maxExpansions = 12000;
        again();
        o.maxExpansions = cap;
    };
    bool rigCoarseDone = false;
    if (!p.found && shape.hasTrailer && !straightStart) fullFold();
    if (!p.found && o.lockShare < 0.8f) {
        // Too tight for a bus's wide arcs: more of the lock, in shorter moves (between cones its
        // way in may lie between the long moves' poses; the long moves at more lock found
        // nothing in the bench that these did not, and cost a second where they failed).
        o.lockShare = 0.8f;
        o.step = 1;
        o.maxExpansions = 60000;
        o.heuristicWeight = 1.8f;
        again();
    }
    if (!p.found) {
        // A tight spot: try once more with less room kept free, and a longer search. A trailer's
        // search back from its place knows here how far the start's heading is (the shortest
        // arcs): about half the moves on the truck levels that come this far, and the drive
        // bench parks every one of those ways (with the bound in the first try too, or in the
        // long rig's try, a truck's replans drove into a post or stopped short of the place).
        // A trailer's fine search here comes after the coarse one and found its way within 2600
        // moves in the truck drive bench (every search of every run) where the coarse one had
        // none; it gave up at its cap on Truck1's level 9, whose way is the long rig's.
        o.margin *= 0.5f;
        o.maxExpansions = shape.hasTrailer ? 30000 : 150000;
        o.turningBack = shape.hasTrailer;
        if (shape.hasTrailer) {
            int cap = o.maxExpansions;
            o.maxExpansions = 40000;
            o.yawBins = 36;
            again();
            // From a trailer straight behind, the long rig's coarse search before the fine one
            // here: Truck1's level 9, whose way is the long rig's, in 63k moves instead of 105k;
            // in the drive bench one replan (Truck1 on truck level 0) takes the long rig's way
            // instead of the fine search's, and parks.
            if (!p.found && straightStart) {
                PlanOptions keep = o;
                o.turningBack = false;
                o.lockShare = 0.95f;
                o.step = 2.0f;
                again();
                o = keep;
                rigCoarseDone = true;
            }
            o.yawBins = PlanOptions{}.yawBins;
            o.maxExpansions = cap;
            if (!p.found) again();
        } else {
            again();
        }
        o.turningBack = false;
        o.maxExpansions = 150000;
        if (!p.found && straightStart) {
            o.margin *= 2;
            fullFold();
            o.margin *= 0.5f;
        }
    }
    if (!p.found && shape.hasTrailer) {
        // A long rig in a tight lane: nearly full lock, in longer moves (fewer poses to carry the
        // trailer through, and the tree reaches further from the place).
        o.lockShare = 0.95f;
        o.step = 2.0f;
        if (rigCoarseDone) again();
        else coarseFirst();
    }
    p.expansions = spent;
    p.tries = tries;
    return p;
}

}  // namespace game::autopilot
