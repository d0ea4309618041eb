#include "game/autopilot/reeds_shepp.h"

#include <cmath>
#include <limits>

namespace game::autopilot {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;
// A piece a hair below zero is one that is not there (rounding at a family's edge).
constexpr float kEps = 1e-5f;

// Radians in (-pi, pi] for an angle a few turns off at most.
float fold(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}

// Worked in the goal's position seen from the start, in radii: the start at the origin heading
// along +X, Y on the side its heading turns towards when it grows. A piece turns that way (+1),
// the other (-1) or not at all (0); its length is signed (negative in reverse), in radii.
struct Word {
    int n = 0;
    int kind[5] = {};
    float len[5] = {};
    void add(int k, float l) {
        kind[n] = k;
        len[n] = l;
        ++n;
    }
    float length() const {
        float s = 0;
        for (int i = 0; i < n; ++i) s += std::fabs(len[i]);
        return s;
    }
};

bool nonNegative(float a, float b) { return a >= -kEps && b >= -kEps; }

// atan2 to within 1e-7 rad from a polynomial for the arctangent on [0, 1] (Abramowitz and
// Stegun 4.4.49): the library's costs as much as all the rest of a length here.
float angleOf(float y, float x) {
    float ax = std::fabs(x), ay = std::fabs(y);
    bool steep = ay > ax;
    float hi = steep ? ay : ax, lo = steep ? ax : ay;
    float a = hi > 0 ? lo / hi : 0, s = a * a;
    float r = a * (1 + s * (-0.3333314528f + s * (0.1999355085f + s * (-0.1420889944f + s * (0.1065626393f +
              s * (-0.0752896400f + s * (0.0429096138f + s * (-0.0161657367f + s * 0.0028662257f))))))));
    r = steep ? kHalfPi - r : r;
    r = x < 0 ? kPi - r : r;
    return y < 0 ? -r : r;
}

// Two points every family starts from, for one mirror image of the goal (x, y, phi): the goal's
// turning centre for a last turn that grows the heading (a), seen from the start's centre for a
// first turn the same way, and for a last turn the other way (b); their squared distances and
// directions.
struct Centres {
    float ax, ay, a2, aAngle, bx, by, b2, bAngle;
    Centres(float x, float y, float sinPhi, float cosPhi)
        : ax(x - sinPhi), ay(y - 1 + cosPhi), a2(ax * ax + ay * ay), aAngle(angleOf(ay, ax)),
          bx(x + sinPhi), by(y - 1 - cosPhi), b2(bx * bx + by * by), bAngle(angleOf(by, bx)) {}
};

// The base families, each with every piece in the order and direction its name gives
// (p forwards, m in reverse; L grows the heading, R shrinks it, S straight). The end pose of
// each piece, written out, gives the closed forms; the other kinds follow by symmetry.

// L+ S+ L+
bool lsl(const Centres& c, float phi, Word& w) {
    float t = c.aAngle, v = fold(phi - t);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(0, std::sqrt(c.a2)), w.add(1, v);
    return true;
}

// L+ S+ R+
bool lsr(const Centres& c, float phi, Word& w) {
    if (c.b2 < 4) return false;
    float u = std::sqrt(c.b2 - 4);
    float t = fold(c.bAngle + angleOf(2, u)), v = fold(t - phi);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(0, u), w.add(-1, v);
    return true;
}

// L+ R- L+ and L+ R- L- share their first two pieces' end: the middle arc's length from the
// distance between the outer circles' centres.
bool lrl(const Centres& c, float phi, bool lastBack, Word& w) {
    if (c.a2 > 16) return false;
    float u = 2 * std::asin(std::sqrt(c.a2) / 4);
    float t = fold(c.aAngle - u / 2 + kPi);
    float v = lastBack ? fold(t + u - phi) : fold(phi - t - u);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(-1, -u), w.add(1, lastBack ? -v : v);
    return true;
}

// L+ R+ L- R-: the two middle arcs equally long.
bool lrlrSame(const Centres& c, float phi, Word& w) {
    if (c.b2 > 4) return false;
    float u = std::acos((2 + std::sqrt(c.b2)) / 4);
    float t = fold(c.bAngle + u + kHalfPi), v = fold(phi - t + 2 * u);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(-1, u), w.add(1, -u), w.add(-1, -v);
    return true;
}

// L+ R- L- R+: the two middle arcs equally long, at most a quarter turn each.
bool lrlrCusp(const Centres& c, float phi, Word& w) {
    float cu = (20 - c.b2) / 16;
    if (cu < 0 || cu > 1) return false;
    float u = std::acos(cu);
    float t = fold(c.bAngle + kHalfPi + angleOf(2 * std::sqrt(1 - cu * cu), 4 - 2 * cu));
    float v = fold(t - phi);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(-1, -u), w.add(1, -u), w.add(-1, v);
    return true;
}

// L+ R-(quarter) S- L-
bool lrsl(const Centres& c, float phi, Word& w) {
    if (c.a2 < 8) return false;  // the straight would be negative
    float r = std::sqrt(c.a2 - 4);
    float t = fold(c.aAngle + kHalfPi + angleOf(2, r)), v = fold(t + kHalfPi - phi);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(-1, -kHalfPi), w.add(0, -(r - 2)), w.add(1, -v);
    return true;
}

// L+ R-(quarter) S- R-
bool lrsr(const Centres& c, float phi, Word& w) {
    if (c.b2 < 4) return false;
    float t = fold(c.bAngle + kHalfPi), v = fold(phi - t - kHalfPi);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(-1, -kHalfPi), w.add(0, -(std::sqrt(c.b2) - 2)), w.add(-1, -v);
    return true;
}

// L+ R-(quarter) S- L-(quarter) R+
bool lrslr(const Centres& c, float phi, Word& w) {
    if (c.b2 < 20) return false;  // the straight would be negative
    float r = std::sqrt(c.b2 - 4);
    float t = fold(c.bAngle + kHalfPi + angleOf(2, r)), v = fold(t - phi);
    if (!nonNegative(t, v)) return false;
    w.add(1, t), w.add(-1, -kHalfPi), w.add(0, -(r - 4)), w.add(1, -kHalfPi), w.add(-1, v);
    return true;
}

// Each family with its mirror images: driven the other way round (every piece's direction
// flipped), turning the other way (every turn flipped), both; and those whose pieces read
// backwards are another kind, also from the goal back to the start.
template <class Emit>
void eachWord(float x, float y, float phi, Emit&& emit) {
    const float c = std::cos(phi), s = std::sin(phi);
    const float bx = x * c + y * s, by = x * s - y * c;
    for (int back = 0; back < 2; ++back) {
        float px = back ? bx : x, py = back ? by : y;
        for (int flip = 0; flip < 2; ++flip)
            for (int mirror = 0; mirror < 2; ++mirror) {
                const float f = flip != mirror ? -phi : phi;
                const Centres centres(flip ? -px : px, mirror ? -py : py, flip != mirror ? -s : s, c);
                auto take = [&](Word& w) {
                    for (int i = 0; i < w.n; ++i) {
                        if (flip) w.len[i] = -w.len[i];
                        if (mirror) w.kind[i] = -w.kind[i];
                    }
                    if (back) {
                        for (int i = 0, j = w.n - 1; i < j; ++i, --j) {
                            std::swap(w.kind[i], w.kind[j]);
                            std::swap(w.len[i], w.len[j]);
                        }
                    }
                    emit(w);
                };
                Word w;
                // Read backwards only the kinds that are not their own reversal.
                if (!back) {
                    if (lsl(centres, f, w)) take(w);
                    if (lsr(centres, f, w = {})) take(w);
                    if (lrl(centres, f, false, w = {})) take(w);
                    if (lrlrSame(centres, f, w = {})) take(w);
                    if (lrlrCusp(centres, f, w = {})) take(w);
                    if (lrslr(centres, f, w = {})) take(w);
                }
                if (lrl(centres, f, true, w = {})) take(w);
                if (lrsl(centres, f, w = {})) take(w);
                if (lrsr(centres, f, w = {})) take(w);
            }
    }
}

// The goal in the start's frame, in radii: in the ground plane, x along the start's heading
// (the game's z at yaw 0) and y to the side yaw grows towards.
void relative(const Pose& from, const Pose& to, float radius, float& x, float& y, float& phi) {
    float dX = to.z - from.z, dY = to.x - from.x;
    float c = std::cos(from.yaw), s = std::sin(from.yaw);
    x = (dX * c + dY * s) / radius;
    y = (-dX * s + dY * c) / radius;
    phi = fold(to.yaw - from.yaw);
}

}  // namespace

float reedsSheppLength(const Pose& from, const Pose& to, float radius) {
    float x, y, phi;
    relative(from, to, radius, x, y, phi);
    float best = std::numeric_limits<float>::infinity();
    eachWord(x, y, phi, [&](const Word& w) {
        float l = w.length();
        best = l < best ? l : best;
    });
    return best * radius;
}

std::vector<std::vector<Turn>> reedsSheppCandidates(const Pose& from, const Pose& to, float radius) {
    float x, y, phi;
    relative(from, to, radius, x, y, phi);
    std::vector<std::vector<Turn>> out;
    eachWord(x, y, phi, [&](const Word& w) {
        std::vector<Turn> pieces;
        for (int i = 0; i < w.n; ++i) pieces.push_back({float(w.kind[i]) / radius, w.len[i] * radius});
        out.push_back(std::move(pieces));
    });
    return out;
}

}  // namespace game::autopilot
