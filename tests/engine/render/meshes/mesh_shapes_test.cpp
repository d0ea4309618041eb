// The vehicle part meshes: closed solids of the volume their outline gives, facing outwards,
// inside the unit box, with the orientation the vehicle templates rely on.
#include "engine/render/meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace {

using namespace eng;

using Key = std::tuple<long, long, long>;
Key key(const vec3& p) { return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)}; }

// Volume by the divergence theorem; only right for a closed, consistently wound surface.
float signedVolume(const Mesh& m) {
    double v = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const vec3 &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]], &c = m.positions[m.indices[t + 2]];
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return float(v);
}

struct Shape {
    const char* name;
    float volume;  // of the unit shape
    vec3 lo, hi;   // its bounds
};

const Shape kShapes[] = {
    {"Wedge", 0.5f, vec3(-0.5f), vec3(0.5f)},
    // The unit square less the corners cut off the side outline (its shoelace area).
    {"CarBody", 0.96225f, vec3(-0.5f), vec3(0.5f)},
    // A half ring of twelve flat facets: twelve ring sectors of the polygon, not of the circle.
    {"Arch", 6 * std::sin(3.14159265f / 12) * (0.25f - 0.38f * 0.38f), vec3(-0.5f, 0, -0.5f), vec3(0.5f)},
    {"Glasshouse", 0, vec3(-0.5f), vec3(0.5f)},  // volume checked below from its own formula
};

TEST(VehicleMeshes, AreClosedOutwardFacingSolidsInsideTheUnitBox) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        auto m = makeProceduralMesh(s.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, s.name);
        ASSERT_EQ(m->indices.size() % 3, 0u);
        ASSERT_EQ(m->normals.size(), m->positions.size());
        ASSERT_EQ(m->uvs.size(), m->positions.size());
        for (unsigned i : m->indices) ASSERT_LT(i, m->positions.size());
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(m->boundsMin[axis], s.lo[axis], 1e-4f) << "axis " << axis;
            EXPECT_NEAR(m->boundsMax[axis], s.hi[axis], 1e-4f) << "axis " << axis;
        }
        // Every edge is met once each way: no holes, no flipped triangles.
        std::map<std::pair<Key, Key>, int> edges;
        for (size_t t = 0; t < m->indices.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                Key a = key(m->positions[m->indices[t + k]]), b = key(m->positions[m->indices[t + (k + 1) % 3]]);
                if (a == b) continue;
                ++edges[{a, b}];
                --edges[{b, a}];
            }
        for (const auto& [e, count] : edges) ASSERT_EQ(count, 0) << "an edge is open or wound twice the same way";
        // Each triangle winds counter-clockwise about the normals it carries.
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            unsigned a = m->indices[t], b = m->indices[t + 1], c = m->indices[t + 2];
            vec3 face = glm::cross(m->positions[b] - m->positions[a], m->positions[c] - m->positions[a]);
            if (glm::length(face) < 1e-9f) continue;
            ASSERT_GT(glm::dot(face, m->normals[a] + m->normals[b] + m->normals[c]), 0.f) << "triangle " << t / 3;
        }
        const float volume = signedVolume(*m);
        EXPECT_GT(volume, 0.f) << "a positive volume means the surface faces out";
        if (s.volume > 0) {
            EXPECT_NEAR(volume, s.volume, 1e-3f);
        }
    }
}

TEST(VehicleMeshes, FaceTheWayTheTemplatesPlaceThem) {
    auto highestAt = [](const Mesh& m, float z) {  // top of the outline near that length position
        float top = -1;
        for (const vec3& p : m.positions)
            if (std::abs(p.z - z) < 1e-3f) top = std::max(top, p.y);
        return top;
    };
    auto wedge = makeProceduralMesh("Wedge");
    EXPECT_NEAR(highestAt(*wedge, -0.5f), 0.5f, 1e-4f) << "tall at the back";
    EXPECT_NEAR(highestAt(*wedge, 0.5f), -0.5f, 1e-4f) << "flat at the front";

    auto body = makeProceduralMesh("CarBody");
    EXPECT_LT(highestAt(*body, 0.5f), highestAt(*body, -0.5f)) << "the nose falls further than the boot";
    EXPECT_LT(highestAt(*body, 0.5f), 0.f);

    // The glasshouse's roof is narrower than its base and set back from the windscreen's foot.
    auto glass = makeProceduralMesh("Glasshouse");
    float roofFront = -1, roofHalfWidth = 0;
    for (const vec3& p : glass->positions)
        if (p.y > 0.49f) roofFront = std::max(roofFront, p.z), roofHalfWidth = std::max(roofHalfWidth, std::abs(p.x));
    EXPECT_LT(roofFront, 0.2f);
    EXPECT_LT(roofHalfWidth, 0.5f);
    // Frustum of two rectangles 1 x 1 and 0.8 x 0.52, one unit apart.
    const float a0 = 1.f, a1 = 0.8f * 0.52f;
    const float prismoid = (a0 + a1 + 4 * (0.9f * 0.76f)) / 6.f;  // prismoidal formula, mid section 0.9 x 0.76
    EXPECT_NEAR(signedVolume(*glass), prismoid, 1e-3f);

    // The arch's inside looks down at the wheel, its outside up and out.
    auto arch = makeProceduralMesh("Arch");
    bool inward = false, outward = false;
    for (size_t i = 0; i < arch->positions.size(); ++i) {
        const vec3 p = arch->positions[i], n = arch->normals[i];
        if (std::abs(n.x) > 0.5f || p.y < 1e-4f) continue;  // side faces and feet
        float r = std::hypot(p.y, p.z);
        vec3 radial = glm::normalize(vec3(0, p.y, p.z));
        if (std::abs(r - 0.38f) < 1e-3f) inward |= glm::dot(n, radial) < -0.99f;
        if (std::abs(r - 0.5f) < 1e-3f) outward |= glm::dot(n, radial) > 0.99f;
    }
    EXPECT_TRUE(inward);
    EXPECT_TRUE(outward);
}

}  // namespace
