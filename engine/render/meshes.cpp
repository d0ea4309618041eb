// Procedural meshes. Triangles are oriented from their vertex normals, so every builder below
// only has to get positions and normals right.
#include "engine/render/meshes.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
    std::unique_ptr<Mesh> m = std::make_unique<Mesh>();

    unsigned vertex(const vec3& p, const vec3& n, const vec2& uv) {
        m->positions.push_back(p);
        m->normals.push_back(glm::normalize(n));
        m->uvs.push_back(uv);
        return unsigned(m->positions.size() - 1);
    }
    // Counter-clockwise about the outward normal (the view's mirror turns it clockwise on screen).
    void triangle(unsigned a, unsigned b, unsigned c) {
        const auto& P = m->positions;
        const auto& N = m->normals;
        vec3 face = glm::cross(P[b] - P[a], P[c] - P[a]);
        if (glm::dot(face, N[a] + N[b] + N[c]) < 0) std::swap(b, c);
        m->indices.insert(m->indices.end(), {a, b, c});
    }
    void quad(unsigned a, unsigned b, unsigned c, unsigned d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A flat quad from four corners in order around it.
    void flatQuad(const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec3& n) {
        quad(vertex(a, n, {0, 0}), vertex(b, n, {1, 0}), vertex(c, n, {1, 1}), vertex(d, n, {0, 1}));
    }
    // A box between two corners, transformed by nothing (used for spokes and the cube).
    void box(const vec3& lo, const vec3& hi) {
        vec3 c[8];
        for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        flatQuad(c[1], c[3], c[7], c[5], {1, 0, 0});
        flatQuad(c[0], c[4], c[6], c[2], {-1, 0, 0});
        flatQuad(c[2], c[6], c[7], c[3], {0, 1, 0});
        flatQuad(c[0], c[1], c[5], c[4], {0, -1, 0});
        flatQuad(c[4], c[5], c[7], c[6], {0, 0, 1});
        flatQuad(c[0], c[2], c[3], c[1], {0, 0, -1});
    }
    // A ring of quads about the Y axis from (r0, y0) to (r1, y1); normals from the profile
    // slope. Neighbouring quads share their edge vertices (fewer vertices to transform).
    void lathe(float r0, float y0, float r1, float y1, int segments, bool inward = false) {
        vec2 slope{y1 - y0, -(r1 - r0)};  // outward normal of the profile in (r, y)
        if (glm::length(slope) < 1e-6f) return;
        slope = glm::normalize(slope);
        if (r0 == r1 && y1 < y0) slope = -slope;
        if (inward) slope = -slope;
        unsigned first = unsigned(m->positions.size());
        for (int i = 0; i <= segments; ++i) {
            float a = 2 * kPi * i / segments, u = float(i) / segments;
            vec3 d{std::sin(a), 0, std::cos(a)};
            vec3 n = d * slope.x + vec3(0, slope.y, 0);
            vertex(d * r0 + vec3(0, y0, 0), n, {u, 0});
            vertex(d * r1 + vec3(0, y1, 0), n, {u, 1});
        }
        for (int i = 0; i < segments; ++i) {
            unsigned a = first + 2 * unsigned(i), b = a + 2, c = a + 3, d = a + 1;
            if (r0 > 1e-6f) triangle(a, b, c);
            if (r1 > 1e-6f) triangle(a, c, d);
        }
    }
    // A flat disc (or ring, with innerR) at height y facing up or down.
    void disc(float r, float y, bool up, int segments, float innerR = 0) {
        vec3 n{0, up ? 1.f : -1.f, 0};
        auto uv = [](const vec3& p) { return vec2(p.x + 0.5f, p.z + 0.5f); };
        unsigned first = unsigned(m->positions.size());
        for (int i = 0; i <= segments; ++i) {
            float a = 2 * kPi * i / segments;
            vec3 d{std::sin(a), 0, std::cos(a)};
            vertex(d * r + vec3(0, y, 0), n, uv(d * r));
            if (innerR > 0) vertex(d * innerR + vec3(0, y, 0), n, uv(d * innerR));
        }
        if (innerR <= 0) {
            unsigned c = vertex({0, y, 0}, n, {0.5f, 0.5f});
            for (int i = 0; i < segments; ++i) triangle(c, first + unsigned(i), first + unsigned(i) + 1);
        } else {
            for (int i = 0; i < segments; ++i) {
                unsigned o0 = first + 2 * unsigned(i), i0 = o0 + 1, o1 = o0 + 2, i1 = o0 + 3;
                quad(i0, o0, o1, i1);
            }
        }
    }
    // A prism along X from a convex outline in the (z, y) plane, listed counter-clockwise as
    // seen from +X: flat side caps and one flat face per outline edge.
    void prismX(const std::vector<vec2>& zy) {
        const size_t n = zy.size();
        for (float side : {-0.5f, 0.5f}) {
            vec3 nrm{side > 0 ? 1.f : -1.f, 0, 0};
            unsigned first = unsigned(m->positions.size());
            for (const vec2& p : zy) vertex({side, p.y, p.x}, nrm, {p.x + 0.5f, p.y + 0.5f});
            for (size_t i = 1; i + 1 < n; ++i) triangle(first, first + unsigned(i), first + unsigned(i) + 1);
        }
        for (size_t i = 0; i < n; ++i) {
            const vec2 a = zy[i], b = zy[(i + 1) % n];
            const vec2 e = b - a;
            const vec3 nrm{0, -e.x, e.y};  // the edge turned clockwise: outward for this winding
            flatQuad({-0.5f, a.y, a.x}, {0.5f, a.y, a.x}, {0.5f, b.y, b.x}, {-0.5f, b.y, b.x}, nrm);
        }
    }
    // A six-faced solid from eight corners indexed as in box() (bit 0 x, bit 1 y, bit 2 z);
    // each face is flat, its normal taken from its diagonals and turned away from the middle.
    // A face squeezed to a line (a wedge's ridge) is left out.
    void hexahedron(const vec3 (&c)[8]) {
        vec3 mid(0);
        for (const vec3& p : c) mid += p * 0.125f;
        const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
        for (const auto& f : faces) {
            const vec3 &a = c[f[0]], &b = c[f[1]], &cc = c[f[2]], &d = c[f[3]];
            vec3 nrm = glm::cross(cc - a, d - b);
            if (glm::length(nrm) < 1e-6f) continue;
            if (glm::dot(nrm, (a + b + cc + d) * 0.25f - mid) < 0) nrm = -nrm;
            flatQuad(a, b, cc, d, nrm);
        }
    }
    // Rotate everything built so far (and later appended parts keep their own frame).
    void transformAll(const glm::mat3& r, size_t from = 0) {
        for (size_t i = from; i < m->positions.size(); ++i) {
            m->positions[i] = r * m->positions[i];
            m->normals[i] = glm::normalize(r * m->normals[i]);
        }
    }
    std::unique_ptr<Mesh> done(const std::string& name) {
        m->name = name;
        m->recalculateBounds();
        return std::move(m);
    }
};

const glm::mat3 kYToX{vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, 1)};   // columns: maps +Y onto +X
const glm::mat3 kYToZ{vec3(1, 0, 0), vec3(0, 0, 1), vec3(0, -1, 0)};   // maps +Y onto +Z

std::unique_ptr<Mesh> roundedBox() {
    Builder b;
    const float r = 0.12f;
    // Grid lines only where the surface bends: across the rounded edges, flat in between.
    const float stops[] = {-0.5f, -0.5f + r * 0.3f, -0.5f + r, 0.5f - r, 0.5f - r * 0.3f, 0.5f};
    const int n = 5;
    // Each face is a grid pushed out onto a box with rounded edges of radius r.
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.f, 1.f}) {
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            std::vector<unsigned> ids;
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    vec3 p(0);
                    p[axis] = 0.5f * side;
                    p[u] = stops[i];
                    p[v] = stops[j];
                    vec3 inner = glm::clamp(p, vec3(-0.5f + r), vec3(0.5f - r));
                    vec3 nrm = glm::normalize(p - inner);
                    ids.push_back(b.vertex(inner + nrm * r, nrm, {stops[i] + 0.5f, stops[j] + 0.5f}));
                }
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    unsigned a = ids[j * (n + 1) + i];
                    b.quad(a, a + 1, a + n + 2, a + n + 1);
                }
        }
    return b.done("RoundedBox");
}

std::unique_ptr<Mesh> sphere(int rings = 12, int segments = 20) {
    Builder b;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= segments; ++i) {
            float t = kPi * j / rings, a = 2 * kPi * i / segments;
            vec3 p(std::sin(t) * std::sin(a), std::cos(t), std::sin(t) * std::cos(a));
            b.vertex(p * 0.5f, p, {float(i) / segments, 1 - float(j) / rings});
        }
    auto id = [&](int j, int i) { return unsigned(j * (segments + 1) + i); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            if (j > 0) b.triangle(id(j, i), id(j, i + 1), id(j + 1, i + 1));
            if (j < rings - 1) b.triangle(id(j, i), id(j + 1, i + 1), id(j + 1, i));
        }
    return b.done("Sphere");
}

std::unique_ptr<Mesh> wheel() {
    Builder b;
    const int seg = 18;
    // Tyre: outer tread, side walls down to the rim.
    b.lathe(0.5f, -0.5f, 0.5f, 0.5f, seg);
    b.disc(0.5f, 0.5f, true, seg, 0.36f);
    b.disc(0.5f, -0.5f, false, seg, 0.36f);
    // Inside of the rim, seen through the spokes.
    b.lathe(0.36f, -0.45f, 0.36f, 0.45f, seg, true);
    // Hub and five spokes, set slightly in from the outer face.
    b.lathe(0.09f, -0.3f, 0.09f, 0.3f, 8);
    b.disc(0.09f, 0.3f, true, 8);
    b.disc(0.09f, -0.3f, false, 8);
    for (int k = 0; k < 5; ++k) {
        size_t from = b.m->positions.size();
        b.box({-0.04f, -0.12f, 0.05f}, {0.04f, 0.12f, 0.37f});
        glm::mat3 turn = glm::mat3(glm::rotate(mat4(1), 2 * kPi * k / 5, vec3(0, 1, 0)));
        b.transformAll(turn, from);
    }
    b.transformAll(kYToX);
    return b.done("Wheel");
}

std::unique_ptr<Mesh> arrowFlat() {
    Builder b;
    vec3 n{0, 1, 0};
    b.flatQuad({-0.2f, 0, -0.5f}, {0.2f, 0, -0.5f}, {0.2f, 0, 0.05f}, {-0.2f, 0, 0.05f}, n);
    b.triangle(b.vertex({-0.5f, 0, 0.05f}, n, {0, 0.55f}), b.vertex({0.5f, 0, 0.05f}, n, {1, 0.55f}),
               b.vertex({0, 0, 0.5f}, n, {0.5f, 1}));
    return b.done("Arrow");
}

std::unique_ptr<Mesh> arrow3D() {
    Builder b;
    b.lathe(0.15f, -0.5f, 0.15f, 0.05f, 16);
    b.disc(0.15f, -0.5f, false, 16);
    b.disc(0.5f, 0.05f, false, 20);
    b.lathe(0.5f, 0.05f, 0.f, 0.5f, 20);
    b.transformAll(kYToZ);
    return b.done("Arrow3D");
}


// A half ring over a wheel (the top half of a ring about the X axis), outer radius 0.5, inner
// 0.38, from y = 0 up; the inside faces the wheel.
std::unique_ptr<Mesh> arch() {
    Builder b;
    const int seg = 12;
    const float ro = 0.5f, ri = 0.38f;
    auto at = [](float r, float a, float x) { return vec3(x, r * std::sin(a), r * std::cos(a)); };
    for (int i = 0; i < seg; ++i) {
        float a0 = kPi * i / seg, a1 = kPi * (i + 1) / seg;
        vec3 d0{0, std::sin(a0), std::cos(a0)}, d1{0, std::sin(a1), std::cos(a1)};
        // Curved faces keep smooth normals: the outer one points away from the axle, the inner to it.
        b.quad(b.vertex(at(ro, a0, -0.5f), d0, {0, 0}), b.vertex(at(ro, a0, 0.5f), d0, {1, 0}),
               b.vertex(at(ro, a1, 0.5f), d1, {1, 1}), b.vertex(at(ro, a1, -0.5f), d1, {0, 1}));
        b.quad(b.vertex(at(ri, a0, -0.5f), -d0, {0, 0}), b.vertex(at(ri, a0, 0.5f), -d0, {1, 0}),
               b.vertex(at(ri, a1, 0.5f), -d1, {1, 1}), b.vertex(at(ri, a1, -0.5f), -d1, {0, 1}));
        for (float x : {-0.5f, 0.5f})
            b.flatQuad(at(ri, a0, x), at(ro, a0, x), at(ro, a1, x), at(ri, a1, x), {x * 2, 0, 0});
    }
    // The two feet, where the ring meets the sill.
    for (float z : {-1.f, 1.f})
        b.flatQuad({-0.5f, 0, z * ri}, {0.5f, 0, z * ri}, {0.5f, 0, z * ro}, {-0.5f, 0, z * ro}, {0, -1, 0});
    return b.done("Arch");
}

}  // namespace

std::unique_ptr<Mesh> makeProceduralMesh(const std::string& name) {
    Builder b;
    if (name == "Cube") {
        b.box(vec3(-0.5f), vec3(0.5f));
    } else if (name == "RoundedBox") {
        return roundedBox();
    } else if (name == "Cylinder") {
        b.lathe(0.5f, -0.5f, 0.5f, 0.5f, 24);
        b.disc(0.5f, 0.5f, true, 24);
        b.disc(0.5f, -0.5f, false, 24);
    } else if (name == "Wheel") {
        return wheel();
    } else if (name == "Plane") {
        // Subdivided for the water's waves, made by moving vertices.
        const int n = kPlaneDivisions;
        std::vector<unsigned> ids;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                ids.push_back(b.vertex({-0.5f + float(i) / n, 0, -0.5f + float(j) / n}, {0, 1, 0},
                                       {float(i) / n, float(j) / n}));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                unsigned a = ids[j * (n + 1) + i];
                b.quad(a, a + 1, a + n + 2, a + n + 1);
            }
    } else if (name == "Sphere") {
        return sphere();
    } else if (name == "Cone") {
        b.lathe(0.5f, -0.5f, 0.f, 0.5f, 24);
        b.disc(0.5f, -0.5f, false, 24);
    } else if (name == "Arrow") {
        return arrowFlat();
    } else if (name == "Arrow3D") {
        return arrow3D();
    } else if (name == "Wedge") {
        // A ramp rising towards -Z: full height at the back, nothing at the front.
        b.prismX({{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}});
    } else if (name == "CarBody") {
        // A car's lower body seen from the side: a bonnet falling to a rounded nose at +Z and a
        // shorter fall to the boot at -Z.
        b.prismX({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.05f}, {0.47f, 0.25f}, {0.36f, 0.5f}, {-0.4f, 0.5f},
                  {-0.48f, 0.34f}, {-0.5f, 0.1f}});
    } else if (name == "Glasshouse") {
        // A cabin narrowing upwards: a long raked windscreen at +Z, a steep back, sloping sides.
        const float xt = 0.4f, zf = 0.1f, zb = -0.42f;
        const vec3 c[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-xt, 0.5f, zb}, {xt, 0.5f, zb},
                           {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {-xt, 0.5f, zf}, {xt, 0.5f, zf}};
        b.hexahedron(c);
    } else if (name == "Arch") {
        return arch();
    } else if (name == "Quad") {
        b.flatQuad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    } else {
        return nullptr;
    }
    return b.done(name);
}

std::unique_ptr<Mesh> makeFlatPlane() {
    Builder b;
    unsigned a = b.vertex({-0.5f, 0, -0.5f}, {0, 1, 0}, {0, 0});
    b.vertex({0.5f, 0, -0.5f}, {0, 1, 0}, {1, 0});
    b.vertex({0.5f, 0, 0.5f}, {0, 1, 0}, {1, 1});
    b.vertex({-0.5f, 0, 0.5f}, {0, 1, 0}, {0, 1});
    b.quad(a, a + 1, a + 2, a + 3);
    return b.done("Plane");
}

}  // namespace eng
