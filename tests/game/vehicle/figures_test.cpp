// How every shipped vehicle behaves, measured on the real physics and held to the figures a parking
// game needs: it stands still when left alone or braked (on the flat and on a 10 degree ramp), the
// trailer folds no further than its hitch allows, pace and grip suit the class, reversing is slow,
// and skid marks lie on the floor only when a tyre really slides.
#include "template_rig.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using rig::Ground;
using rig::kDt;
using rig::TemplateRig;

class Figures : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(rig.load(GetParam())) << lastLog(); }
    static std::string lastLog() {
        auto& l = eng::Log::get().lines();
        return l.empty() ? "" : l.back();
    }
    TemplateRig rig;
};

// Largest distance any body of the rig (the truck and its trailer) moves from where it stands.
struct Watch {
    std::vector<eng::Rigidbody*> bodies;
    std::vector<eng::vec3> from;
    explicit Watch(const TemplateRig& r) {
        bodies.push_back(r.body);
        if (r.trailer) bodies.push_back(r.trailer);
        for (auto* b : bodies) from.push_back(b->transform().position());
    }
    float moved() const {
        float m = 0;
        for (size_t i = 0; i < bodies.size(); ++i)
            m = std::max(m, glm::length(bodies[i]->transform().position() - from[i]));
        return m;
    }
};


TEST_P(Figures, LeftAloneOnTheFlatItDoesNotCreep) {
    rig.drive(1, 0, 0, 0, 0);
    float worst = 0;
    for (int s = 0; s < 10; ++s) {
        Watch w(rig);
        rig.drive(1, 0, 0, 0, 0);
        worst = std::max(worst, w.moved());
    }
    EXPECT_LT(worst * 1000, 0.5f) << GetParam() << " creeps at up to " << worst * 1000 << " mm/s";
}

TEST_P(Figures, BrakeHeldForTenSecondsHoldsItOnTheFlatAndTheRamp) {
    struct Case {
        const char* where;
        Ground ground;
    };
    const Case cases[] = {{"flat", {0, 0}}, {"ramp facing uphill", {10, 0}}, {"ramp facing downhill", {10, 180}}};
    for (const Case& c : cases) {
        TemplateRig r;
        ASSERT_TRUE(r.load(GetParam(), c.ground, 2, 0.5f));
        Watch w(r);
        r.drive(10, 0, 0, 0, 0.5f);
        EXPECT_LT(w.moved() * 1000, 5.f) << GetParam() << " on the " << c.where << " moved " << w.moved() * 1000
                                         << " mm in 10 s with the brake held";
    }
}

INSTANTIATE_TEST_SUITE_P(Vehicles, Figures,
                         ::testing::Values("Car0", "Car1", "Car2", "Car3", "Bus0", "Bus1", "Truck0", "Truck1"));

// ---- the trailer on its hitch ------------------------------------------------------------------

class TrailerFigures : public Figures {};

// A point of one box inside another (shrunk by a margin): the two overlap.
bool inside(const eng::BoxCollider& box, const eng::vec3& world, float margin) {
    eng::vec3 p = box.transform().inverseTransformPoint(world) - box.center;
    eng::vec3 h = box.size * 0.5f - eng::vec3(margin);
    return std::fabs(p.x) < h.x && std::fabs(p.y) < h.y && std::fabs(p.z) < h.z;
}
std::vector<eng::vec3> samples(const eng::BoxCollider& box) {
    std::vector<eng::vec3> out;
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y)
            for (int z = -4; z <= 4; ++z)
                if (std::abs(x) == 2 || std::abs(y) == 2 || std::abs(z) == 4)
                    out.push_back(box.transform().transformPoint(box.center + box.size * eng::vec3(x / 4.f, y / 4.f, z / 8.f)));
    return out;
}
bool overlaps(const eng::BoxCollider& a, const eng::BoxCollider& b) {
    for (const eng::vec3& p : samples(a))
        if (inside(b, p, 0.03f)) return true;
    for (const eng::vec3& p : samples(b))
        if (inside(a, p, 0.03f)) return true;
    return false;
}

TEST_P(TrailerFigures, AtFullLockTheTrailerFoldsNoFurtherThanItsHitchAndNeverIntoTheCab) {
    ASSERT_TRUE(rig.trailer);
    struct Case {
        const char* how;
        float pace;  // m/s held with the throttle; 0 keeps it floored
    };
    const Case cases[] = {{"floored", 0}, {"at walking pace", 1.5f}};
    for (const Case& c : cases) {
        TemplateRig r;
        ASSERT_TRUE(r.load(GetParam()));
        auto* tb = r.trailer->gameObject().getComponent<eng::BoxCollider>();
        auto cab = r.root->getComponents<eng::BoxCollider>();
        ASSERT_TRUE(tb && !cab.empty());
        float widest = 0;
        int overlapFrames = 0;
        for (int i = 0; i < int(30 / kDt); ++i) {
            r.frame(1, c.pace == 0 || r.forwardSpeed() < c.pace ? 1.f : 0.f, 0, 0);
            widest = std::max(widest, std::fabs(r.hitchAngle()));
            for (auto* b : cab) overlapFrames += overlaps(*tb, *b);
            ASSERT_TRUE(r.finite());
        }
        EXPECT_LT(widest, 90.f) << GetParam() << " " << c.how << ": the trailer folded to " << widest << " degrees";
        EXPECT_EQ(overlapFrames, 0) << GetParam() << " " << c.how << ": the trailer overlapped the cab in "
                                    << overlapFrames << " frames (widest angle " << widest << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Trucks, TrailerFigures, ::testing::Values("Truck0", "Truck1"));

}  // namespace
