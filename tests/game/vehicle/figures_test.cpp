// How every shipped vehicle behaves, measured on the real physics and held to the figures a parking
// game needs: it stands still when left alone or braked (on the flat and on a 10 degree ramp), the
// trailer folds no further than its hitch allows, pace and grip suit the class, reversing is slow,
// and skid marks lie on the floor only when a tyre really slides.
#include "template_rig.h"
#include "game/vehicle/wheel_extras.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using rig::Ground;
using rig::kDt;
using rig::TemplateRig;

constexpr float kG = 9.81f;
constexpr float kKmh = 1 / 3.6f;

struct ClassTargets {
    float to20Min, to20Max;  // s, 0 to 20 km/h at full throttle
};
ClassTargets targetsFor(bool car) { return car ? ClassTargets{1.5f, 2.5f} : ClassTargets{4.f, 6.f}; }

// Every figure is logged as measured, so a run shows where each vehicle stands against its bound.
void report(const std::string& vehicle, const char* figure, float value) {
    std::printf("%-7s %-36s %9.3f\n", vehicle.c_str(), figure, value);
}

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

int countNamed(eng::GameObject& go, const std::string& name) {
    int n = go.name() == name;
    for (eng::GameObject* c : go.children()) n += countNamed(*c, name);
    return n;
}
int skidMarks(eng::World& w) {
    int n = 0;
    for (eng::GameObject* r : w.roots()) n += countNamed(*r, "skid");
    return n;
}
void forEachNamed(eng::GameObject& go, const std::string& name, const std::function<void(eng::GameObject&)>& f) {
    if (go.name() == name) f(go);
    for (eng::GameObject* c : go.children()) forEachNamed(*c, name, f);
}

TEST_P(Figures, LeftAloneOnTheFlatItDoesNotCreep) {
    rig.drive(1, 0, 0, 0, 0);
    float worst = 0;
    for (int s = 0; s < 10; ++s) {
        Watch w(rig);
        rig.drive(1, 0, 0, 0, 0);
        worst = std::max(worst, w.moved());
    }
    report(GetParam(), "creep at rest, mm/s", worst * 1000);
    EXPECT_LT(worst * 1000, 0.5f) << GetParam() << " creeps at up to " << worst * 1000 << " mm/s";
}

TEST_P(Figures, BrakeHeldForTenSecondsHoldsItOnTheFlatAndTheRamp) {
    // On the flat it stands unbraked first, so pressing the brake must not move it either.
    struct Case {
        const char* where;
        Ground ground;
        float settleBrake;
    };
    const Case cases[] = {{"flat", {0, 0}, 0}, {"ramp facing uphill", {10, 0}, 0.5f},
                          {"ramp facing downhill", {10, 180}, 0.5f}};
    for (const Case& c : cases) {
        TemplateRig r;
        ASSERT_TRUE(r.load(GetParam(), c.ground, 3, c.settleBrake));
        Watch w(r);
        r.drive(10, 0, 0, 0, 0.5f);
        report(GetParam(), (std::string("braked 10 s, mm, ") + c.where).c_str(), w.moved() * 1000);
        EXPECT_LT(w.moved() * 1000, 5.f) << GetParam() << " on the " << c.where << " moved " << w.moved() * 1000
                                         << " mm in 10 s with the brake held";
    }
}

TEST_P(Figures, PaceSuitsTheClass) {
    ClassTargets t = targetsFor(rig.isCar());
    float to20 = rig.accelerateTo(20 * kKmh);
    report(GetParam(), "0-20 km/h, s", to20);
    EXPECT_GE(to20, t.to20Min) << GetParam() << " 0-20 km/h in " << to20 << " s";
    EXPECT_LE(to20, t.to20Max) << GetParam() << " 0-20 km/h in " << to20 << " s";

    // Gentle as it is, it still climbs the ramp from a standstill.
    TemplateRig up;
    ASSERT_TRUE(up.load(GetParam(), {10, 0}, 2, 0.5f));
    up.drive(8, 0, 1, 0, 0);
    report(GetParam(), "speed after 8 s up the ramp, km/h", up.forwardSpeed() / kKmh);
    EXPECT_GT(up.forwardSpeed(), 1.f) << GetParam() << " stalls on a 10 degree ramp";
}

TEST_P(Figures, ReversesAtAParkingPace) {
    float fastest = 0;
    for (int i = 0; i < int(15 / kDt); ++i) {
        rig.frame(0, 0, -1, 0);
        fastest = std::max(fastest, -rig.forwardSpeed());
    }
    report(GetParam(), "top reverse speed, km/h", fastest / kKmh);
    EXPECT_GT(fastest, 1.f) << GetParam() << " hardly reverses";
    EXPECT_LE(fastest / kKmh, 12.f) << GetParam() << " reverses at " << fastest / kKmh << " km/h";
}

TEST_P(Figures, AtFullLockItSlidesBeyondTheGripOfItsTyres) {
    // 38 km/h, or just under the top speed of the slower classes.
    float target = std::min(38 * kKmh, 0.95f * rig.topSpeed());
    ASSERT_LT(rig.accelerateTo(target), 1e8f);
    eng::vec3 last = rig.body->velocity();
    std::vector<float> lateral;
    auto* tyres = rig.root->getComponent<game::TyreAudio>();
    ASSERT_TRUE(tyres) << GetParam() << " has no tyre sound";
    bool squealed = false;
    for (int i = 0; i < int(4 / kDt); ++i) {
        rig.frame(1, rig.forwardSpeed() < target ? 1.f : 0.f, 0, 0);
        squealed |= tyres->playing == "skid asphalt";
        eng::vec3 v = rig.body->velocity();
        eng::vec3 a = (v - last) / kDt;
        last = v;
        eng::vec3 dir = glm::length(v) > 0.1f ? glm::normalize(v) : eng::vec3(0);
        eng::vec3 side = a - dir * glm::dot(a, dir);
        side.y = 0;
        lateral.push_back(glm::length(side));
    }
    float peak = 0;  // over a tenth of a second, so one contact's kick is not the grip
    for (size_t i = 6; i <= lateral.size(); ++i) {
        float sum = 0;
        for (size_t k = i - 6; k < i; ++k) sum += lateral[k];
        peak = std::max(peak, sum / 6);
    }
    report(GetParam(), "lateral grip at full lock, g", peak / kG);
    EXPECT_LE(peak / kG, 0.95f) << GetParam() << " corners at " << peak / kG << " g";
    ASSERT_TRUE(rig.finite());

    // Whatever marks it left lie on the floor.
    float highest = 0;
    int marks = 0;
    for (eng::GameObject* r : rig.world.roots())
        forEachNamed(*r, "skid", [&](eng::GameObject& m) {
            ++marks;
            highest = std::max(highest, std::fabs(m.transform().position().y));
        });
    report(GetParam(), "skid-mark height, m", highest);
    EXPECT_GT(marks, 0) << GetParam() << " slid at full lock without leaving a mark";
    EXPECT_TRUE(squealed) << GetParam() << " slid at full lock in silence";
    EXPECT_LE(highest, 0.02f) << GetParam() << ": a skid mark lies " << highest << " m above the floor (" << marks
                              << " marks)";
}

TEST_P(Figures, NoSkidMarksAtWalkingPace) {
    float turned = 0, last = rig.root->transform().eulerAngles().y;
    auto* tyres = rig.root->getComponent<game::TyreAudio>();
    ASSERT_TRUE(tyres);
    std::string heard;
    for (int i = 0; i < int(60 / kDt) && std::fabs(turned) < 360; ++i) {
        rig.frame(1, rig.forwardSpeed() < 1.9f ? 1.f : 0.f, 0, 0);
        if (heard.empty()) heard = tyres->playing;
        float h = rig.root->transform().eulerAngles().y;
        turned += eng::mathf::deltaAngle(last, h);
        last = h;
    }
    ASSERT_GE(std::fabs(turned), 360.f) << GetParam() << " did not complete a turn";
    report(GetParam(), "skid marks at walking pace", float(skidMarks(rig.world)));
    EXPECT_EQ(skidMarks(rig.world), 0) << GetParam() << " left skid marks at walking pace";
    EXPECT_EQ(heard, "") << GetParam() << " tyres sounded at walking pace";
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
        report(GetParam(), (std::string("truck-trailer angle, deg, ") + c.how).c_str(), widest);
        EXPECT_LT(widest, 90.f) << GetParam() << " " << c.how << ": the trailer folded to " << widest << " degrees";
        EXPECT_EQ(overlapFrames, 0) << GetParam() << " " << c.how << ": the trailer overlapped the cab in "
                                    << overlapFrames << " frames (widest angle " << widest << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Trucks, TrailerFigures, ::testing::Values("Truck0", "Truck1"));

}  // namespace
