/*
 * Drives the wheel helpers frame by frame and checks what they leave in the scene, on the wheel
 * colliders or in the log. The skid tests replace the ground contact with a chosen slip, so they
 * depend on the order of frames and not on tyre physics. The suspension and trailer tests build
 * bodies and let the physics run before reading results. The ground sampler test places drawn
 * pieces in its own world, and the tyre sound test calls the choice directly with no world at all.
 */
#include "game/vehicle/wheel_extras.h"
#include "test_car.h"

#include "engine/render/meshes.h"
#include "engine/render/render.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using game::SkidMarks;

constexpr float kHub = 0.4f;  // the wheel object sits this high over its contact

// Slip values fed in per frame instead of read from a sliding tyre, so the thresholds are exact.
struct ScriptedSkid : SkidMarks {
    float slip = 0;
    eng::Collider* ground = nullptr;
    // Without a ground only the slip and a null collider are written; normal and point stay as the
    // caller passed them.
    void groundHit(eng::WheelHit& hit) const override {
        hit.sidewaysSlip = slip;
        hit.collider = ground;
        if (ground) hit.normal = {0, 1, 0};
        if (ground) hit.point = transform().position() - eng::vec3(0, kHub, 0);
    }
};

// The count also numbers the objects: "mark0", then "mark1". It is mutable because instantiate is
// const, and a test that sets it back to 0 gets the same names again.
struct CountingPrefab : eng::Prefab {
    std::string n;
    mutable int made = 0;
    explicit CountingPrefab(std::string name) : n(std::move(name)) {}
    const std::string& name() const override { return n; }
    eng::GameObject* instantiate(eng::World& w, const eng::vec3& p, const eng::quat& q,
                                 eng::GameObject* parent) const override {
        auto* go = w.createObject(n + std::to_string(made++), parent);
        go->transform().setPositionAndRotation(p, q);
        return go;
    }
};

class Skids : public vt::CarFixture {
protected:
    void SetUp() override {
        car = world.createObject("Car");
        wheel = world.createObject("Wheel", car);
        skid = wheel->addComponent<ScriptedSkid>();
        skid->skidMarkTemplate = &mark;
        skid->road = &roadFx;
        // The two colliders differ in their tag, which is what the road effect test relies on.
        // Skids start on the untagged one, so a test has to choose the road itself.
        road = world.createObject("Road")->addComponent<eng::BoxCollider>();
        road->gameObject().setTag("Road");
        plain = world.createObject("Floor")->addComponent<eng::BoxCollider>();
        skid->ground = plain;
    }
    // One frame with this slip, the car having moved forwards by a metre first.
    void frame(float slip) {
        // Moving the car before the step means the component sees the new position, so contact()
        // read after the frame is the place it worked with. A child of the wheel is carried by
        // this move; a detached mark is not.
        car->transform().translate({0, 0, 1}, eng::Space::World);
        skid->slip = slip;
        world.step(vt::kDt);
    }
    // Marks lie on the ground under the wheel, not at its hub.
    eng::vec3 contact() const { return wheel->transform().position() - eng::vec3(0, kHub, 0); }
    CountingPrefab mark{"mark"}, roadFx{"fx"};
    eng::GameObject* car = nullptr;
    eng::GameObject* wheel = nullptr;
    ScriptedSkid* skid = nullptr;
    eng::BoxCollider* road = nullptr;
    eng::BoxCollider* plain = nullptr;
};

// The cases bracket both thresholds: 0.07 does not start a skid and 0.08 does, while 0.02 keeps
// one going and 0.01 ends it. In {0.1, 0.05, 0.02} the last two slips could not start a skid, yet
// the first one's skid goes on with its single mark.
TEST_F(Skids, HysteresisBetweenTheTwoThresholds) {
    struct Case {
        const char* name;
        std::vector<float> slips;
        bool skiding;
        int marks;
    } cases[] = {
        {"below onSlip", {0.05f, 0.07f, -0.07f}, false, 0},
        {"starts above onSlip", {0.08f}, true, 1},
        {"sideways either way", {-0.2f}, true, 1},
        {"between keeps it going", {0.1f, 0.05f, 0.02f}, true, 1},
        {"ends at offSlip", {0.1f, 0.01f}, false, 1},
        {"a new skid makes a new mark", {0.1f, 0.0f, 0.1f}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one component, so a skid left running by the case before would swallow
        // this one's start and no mark would be counted.
        skid->skiding = false;
        mark.made = 0;
        for (float s : c.slips) frame(s);
        EXPECT_EQ(skid->skiding, c.skiding);
        EXPECT_EQ(mark.made, c.marks);
        // The first case runs before any mark exists, so there is nothing to look at. The prefab
        // calls its object "mark0", so finding "skid" shows the component renamed it.
        if (c.marks) {
            EXPECT_EQ(skid->skid->name(), "skid");
        }
    }
}

// The second frame ends the skid before the mark is detached, so it stays a child of the wheel and
// moves on with it in the third frame.
TEST_F(Skids, OneFrameSkidTravelsWithTheWheel) {
    frame(0.2f);
    frame(0);
    ASSERT_TRUE(skid->skid);
    EXPECT_EQ(skid->skid->parent(), wheel);
    frame(0);
    EXPECT_NEAR(glm::length(skid->skid->transform().position() - contact()), 0, 1e-5);
}

// After three sliding frames the mark has no parent but still lies at the contact point, so the
// car's movement alone did not bring it there. The two frames without slip then move the car two
// metres and must leave the mark behind.
TEST_F(Skids, LongerSkidLeavesTheMarkAtTheLastPosition) {
    frame(0.2f);
    frame(0.2f);
    frame(0.2f);
    ASSERT_TRUE(skid->skid);
    EXPECT_EQ(skid->skid->parent(), nullptr);
    eng::vec3 left = contact();
    EXPECT_NEAR(glm::length(skid->skid->transform().position() - left), 0, 1e-5);
    frame(0);
    frame(0);
    EXPECT_NEAR(glm::length(skid->skid->transform().position() - left), 0, 1e-5);
}

TEST_F(Skids, RoadEffectOnlyOnRoads) {
    frame(0.2f);
    EXPECT_FALSE(skid->roadFX);
    // Ends the skid on the plain floor, so the slip that follows on the road counts as a new
    // start.
    frame(0);
    skid->ground = road;
    frame(0.2f);
    ASSERT_TRUE(skid->roadFX);
    eng::GameObject* fx = skid->roadFX.get();
    EXPECT_EQ(fx->parent(), wheel);
    frame(0);
    // The next skid is off the road: no new effect, and the old one is carried along.
    skid->ground = plain;
    frame(0.2f);
    frame(0.2f);
    EXPECT_EQ(roadFx.made, 1);
    EXPECT_EQ(skid->roadFX.get(), fx);
    EXPECT_EQ(fx->parent(), nullptr);
    EXPECT_NEAR(glm::length(fx->transform().position() - contact()), 0, 1e-5);
}

// A failed start must leave the skiding flag off. Were it set, the second frame would merely
// continue a skid and no mark would be made.
TEST_F(Skids, MissingTemplateIsRetriedNextFrame) {
    skid->skidMarkTemplate = nullptr;
    frame(0.2f);
    EXPECT_FALSE(skid->skiding);
    skid->skidMarkTemplate = &mark;
    frame(0.2f);
    EXPECT_TRUE(skid->skiding);
    EXPECT_EQ(mark.made, 1);
}

TEST_F(Skids, DebugLogsTheSlip) {
    skid->debug = true;
    // This slip is too small to start a skid, so the line shows that logging does not depend on
    // one.
    frame(0.05f);
    ASSERT_FALSE(eng::Log::get().lines().empty());
    EXPECT_EQ(eng::Log::get().lines().back(), "0.05");
}

// ---- suspension and trailer on the real physics ---------------------------------------------

class Resting : public vt::CarFixture {
protected:
    // The suspension is added before the two seconds run, so the car comes to rest on the springs
    // it sets. Each call replaces car and susp.
    void settle(float mass) {
        vt::buildGround(world);
        vt::CarSetup setup;
        setup.mass = mass;
        car = vt::buildCar(world, setup);
        susp = car.root->addComponent<game::EasySuspension>();
        seconds(2);
    }
    vt::TestCar car;
    game::EasySuspension* susp = nullptr;
};

// Spring and damper are 100 and 16 times the mass on the wheel: one carrying 200 kg gets 20000 and
// 3200. The travel is where that spring holds up the wheel's weight at the target position, so the
// mass cancels out: a target of 0.5 gives 9.81 / 50, about 0.196 m.
TEST_F(Resting, SpringAndDamperScaleWithTheSprungMass) {
    for (float mass : {800.f, 2400.f}) {
        SCOPED_TRACE(mass);
        settle(mass);
        float total = 0;
        for (auto* w : car.wheels) {
            float m = w->sprungMass();
            ASSERT_GT(m, 0.f);
            total += m;
            EXPECT_NEAR(w->suspensionSpring.spring / m, 100, 0.5);
            EXPECT_NEAR(w->suspensionSpring.damper / m, 16, 0.1);
            EXPECT_NEAR(w->suspensionDistance, 9.81f / (w->suspensionSpring.targetPosition * 100), 1e-3);
            // The centre of mass is in the body's own space, so the wheel's height is brought
            // there too. The expected distance runs from the bottom of the wheel up to 0.03 below
            // the centre of mass: heights of 0.5 and 0.4 with a radius of 0.3 give 0.37.
            float y = car.root->transform().inverseTransformPoint(w->transform().position()).y;
            EXPECT_NEAR(w->forceAppPointDistance, car.body->centerOfMass().y - y + w->radius - 0.03f, 1e-4);
        }
        EXPECT_NEAR(total, mass, mass * 0.1f);
        // The next mass builds another car in the same world, so this one has to go first; its
        // wheel pointers are not to be used after this.
        world.destroy(car.root);
        world.step(vt::kDt);
    }
}

// A target of zero would divide by zero, so the distance set by hand must survive. In the second
// half the target of 0.5 would give about 0.196, so an unchanged 0.25 shows that the switch was
// obeyed.
TEST_F(Resting, NoSuspensionDistanceWhenTargetIsZeroOrSwitchedOff) {
    settle(1200);
    for (auto* w : car.wheels) {
        w->suspensionSpring.targetPosition = 0;
        w->suspensionDistance = 0.25f;
    }
    world.step(vt::kDt);
    for (auto* w : car.wheels) EXPECT_EQ(w->suspensionDistance, 0.25f);
    susp->setSuspensionDistance = false;
    for (auto* w : car.wheels) w->suspensionSpring.targetPosition = 0.5f;
    world.step(vt::kDt);
    for (auto* w : car.wheels) EXPECT_EQ(w->suspensionDistance, 0.25f);
}

TEST_F(Resting, AWheelCarryingNothingKeepsItsSpring) {
    // Before the first physics step no wheel carries any weight yet: a zero spring would make the
    // suspension travel 0 / 0.
    vt::buildGround(world);
    car = vt::buildCar(world);
    susp = car.root->addComponent<game::EasySuspension>();
    for (auto* w : car.wheels) {
        w->suspensionSpring = {3000, 400, 0.5f};
        w->suspensionDistance = 0.2f;
    }
    world.step(vt::kDt);
    for (auto* w : car.wheels) {
        ASSERT_EQ(w->sprungMass(), 0.f) << "no physics step has run yet";
        EXPECT_EQ(w->suspensionSpring.spring, 3000.f);
        EXPECT_EQ(w->suspensionSpring.damper, 400.f);
        EXPECT_EQ(w->suspensionDistance, 0.2f);
    }
    // Once the wheels carry weight the same component takes over, so skipping an unloaded wheel is
    // not permanent.
    seconds(1);
    for (auto* w : car.wheels) {
        EXPECT_NEAR(w->suspensionSpring.spring / w->sprungMass(), 100, 0.5);
        EXPECT_TRUE(std::isfinite(w->suspensionDistance));
    }
}

TEST_F(Resting, WheelsOfANestedBodyAreLeftToItsOwnSuspension) {
    settle(1200);
    // Parented to the car, so a plain search below the car would find this wheel as well; the body
    // of its own is what sets it apart.
    auto* hitched = world.createObject("Hitched", car.root);
    hitched->transform().setLocalPosition({0, 0.5f, -4});
    hitched->addComponent<eng::Rigidbody>()->mass = 300;
    hitched->addComponent<eng::BoxCollider>()->size = {1, 0.5f, 1};
    auto* w = world.createObject("W", hitched)->addComponent<eng::WheelCollider>();
    w->suspensionSpring.spring = 1234;
    seconds(0.5f);
    EXPECT_EQ(w->suspensionSpring.spring, 1234.f);
    // The car's own wheel is still tuned, so the nested one was not spared merely because the
    // component had stopped working.
    EXPECT_NEAR(car.wheels[0]->suspensionSpring.spring / car.wheels[0]->sprungMass(), 100, 0.5);
}

class Trailers : public vt::CarFixture {
protected:
    // The ground from an earlier case stays in the world, so the trailer without ground hangs 50 m
    // up with gravity off and its wheels touch nothing.
    void build(bool ground) {
        if (ground) vt::buildGround(world);
        else physics->gravity = {0, 0, 0};
        root = world.createObject("Trailer");
        root->setTag("Trailer");
        root->transform().setPosition({0, ground ? 0.05f : 50.f, 0});
        body = root->addComponent<eng::Rigidbody>();
        body->mass = 1500;
        // Turned off here so that the start-up test can see the trailer turn it on.
        body->interpolate = false;
        auto* box = root->addComponent<eng::BoxCollider>();
        box->size = {2, 1.5f, 6};
        box->center = {0, 1.5f, 0};
        trailer = root->addComponent<game::Trailer>();
        const eng::vec3 at[4] = {{-0.9f, 0.5f, -2}, {0.9f, 0.5f, -2}, {-0.9f, 0.5f, 2}, {0.9f, 0.5f, 2}};
        for (int i = 0; i < 4; ++i) {
            auto* w = world.createObject("W" + std::to_string(i), root);
            w->transform().setLocalPosition(at[i]);
            auto* wc = w->addComponent<eng::WheelCollider>();
            wc->radius = 0.4f;
            trailer->Wheel_Colliders.push_back(wc);
            // Collider and mesh lists are matched by index. The meshes are not placed at the
            // wheels, so finding them there later shows that the trailer moved them.
            trailer->Wheel_Transforms.push_back(world.createObject("M" + std::to_string(i), root));
        }
        // Set before the first frame runs, because the trailer hands it to the body at start-up.
        trailer->centerOfMass = {0, 0.8f, 0.5f};
        seconds(1);
    }
    eng::GameObject* root = nullptr;
    eng::Rigidbody* body = nullptr;
    game::Trailer* trailer = nullptr;
};

TEST_F(Trailers, WheelTorqueOnlyOnTheGround) {
    struct Case {
        bool ground;
        float torque;
    } cases[] = {{true, 0.3f}, {false, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.ground);
        build(c.ground);
        for (auto& w : trailer->Wheel_Colliders) EXPECT_FLOAT_EQ(w->motorTorque, c.torque);
        world.destroy(root);
        world.step(vt::kDt);
        // Building without ground switched gravity off for the whole world, so it is put back for
        // whatever is built next.
        physics->gravity = {0, -9.81f, 0};
    }
}

TEST_F(Trailers, StartUpSetsCentreOfMassAndSmoothing) {
    build(true);
    EXPECT_EQ(trailer->rigid.get(), body);
    EXPECT_TRUE(body->interpolate);
    EXPECT_NEAR(glm::length(body->centerOfMass() - eng::vec3(0, 0.8f, 0.5f)), 0, 1e-5);
    for (size_t i = 0; i < 4; ++i) {
        eng::vec3 p;
        eng::quat q;
        trailer->Wheel_Colliders[i]->getWorldPose(p, q);
        EXPECT_NEAR(glm::length(trailer->Wheel_Transforms[i]->transform().position() - p), 0, 1e-4);
    }
}

// One collider and no mesh: the trailer must report the gap and get through several frames without
// reading past the shorter list.
TEST_F(Trailers, ShortMeshListIsReportedAndSkipped) {
    vt::buildGround(world);
    auto* go = world.createObject("T");
    go->addComponent<eng::Rigidbody>();
    auto* t = go->addComponent<game::Trailer>();
    t->Wheel_Colliders.push_back(world.createObject("W", go)->addComponent<eng::WheelCollider>());
    seconds(0.1f);
    EXPECT_TRUE(eng::Log::get().contains("Wheel_Transforms needs 1 entries"));
}

// A floor with a painted line and a kerb on it, each drawn with the garage's material names.
TEST(GroundSampler, NamesTheMaterialUnderAPoint) {
    // No fixture here, so the log is silenced by hand.
    eng::Log::get().setEcho(false);
    eng::World world;
    auto plane = eng::makeProceduralMesh("Plane"), cube = eng::makeProceduralMesh("Cube");
    // A map keeps its elements in place as it grows, so the material pointers held by the
    // renderers stay valid when a piece is added later.
    std::map<std::string, eng::Material> mats;
    auto piece = [&](const char* material, eng::Mesh* mesh, eng::vec3 at, eng::vec3 scale) {
        mats[material].name = material;
        // The material name is also the object name, which is how the line and the kerb are found
        // again below.
        auto* go = world.createObject(material);
        go->transform().setPosition(at);
        go->transform().setLocalScale(scale);
        auto* r = go->addComponent<eng::MeshRenderer>();
        r->mesh = mesh;
        r->setMaterial(&mats[material]);
    };
    piece("Asphalt", plane.get(), {0, 0, 0}, {20, 1, 20});
    piece("LineWhite", plane.get(), {2, 0.012f, 0}, {0.12f, 1, 5});
    piece("Kerb", cube.get(), {-3, 0.1f, 0}, {0.3f, 0.2f, 4});
    auto* sampler = world.createObject("Wheel")->addComponent<game::GroundSampler>();

    struct Case {
        eng::vec3 point;
        const char* surface;
    };
    // The points fit meshes one unit wide before scaling. The line then covers x 1.94 to 2.06 and
    // z -2.5 to 2.5, so x 2.03 is on it, while x 2.2 and z 3 are off. The kerb's top is at 0.2 and
    // its outer side at x -3.15.
    const Case cases[] = {
        {{0, 0, 0}, "asphalt"},         // bare floor
        {{2.03f, 0, 1}, "paint"},       // on the line, which lies just over the floor
        {{2.2f, 0, 1}, "asphalt"},      // beside it
        {{2.03f, 0, 3}, "asphalt"},     // past its end
        {{-3, 0.2f, 0.5f}, "kerb"},     // on top of the kerb
        {{-3.3f, 0, 0.5f}, "asphalt"},  // on the floor beside the kerb
        {{5, 3, 0}, "asphalt"},         // nothing drawn there: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        EXPECT_EQ(sampler->surfaceAt(c.point), c.surface);
    }

    // The drawn objects it remembers follow the scene: a line hidden, shown again, one painted
    // after the first look, the kerb taken away.
    eng::GameObject* line = world.find("LineWhite");
    line->setActive(false);
    EXPECT_EQ(sampler->surfaceAt({2.03f, 0, 1}), "asphalt");
    line->setActive(true);
    EXPECT_EQ(sampler->surfaceAt({2.03f, 0, 1}), "paint");
    piece("ParkMark", plane.get(), {6, 0.01f, 0}, {1, 1, 1});
    EXPECT_EQ(sampler->surfaceAt({6, 0, 0}), "paint");
    world.destroy(world.find("Kerb"));
    world.step(1 / 60.f);
    EXPECT_EQ(sampler->surfaceAt({-3, 0.2f, 0.5f}), "asphalt");
}

// The wheels' surfaces and slips pick one sound; thresholds from the component's defaults.
TEST(TyreAudio, ChoosesBySurfaceSlipAndSpeed) {
    game::TyreAudio tyres;
    using W = game::TyreAudio::Wheel;
    // As the cases use them, the fields are surface, sideways slip, forward slip and whether the
    // wheel touches the ground.
    const W rolling{"asphalt", 0.05f, 0.02f, true};
    struct Case {
        const char* what;
        std::vector<W> wheels;
        float speed;
        const char* sound;
    };
    // An empty sound means silence. A slide needs both slip and speed: 0.5 sounds at 8 but not at
    // 1. A kerb needs movement but no slip, and wins even over a slide of 0.6. Between two sliding
    // wheels, paint at 0.6 is chosen over asphalt at 0.4.
    const Case cases[] = {
        {"rolling straight", {rolling, rolling}, 8, ""},
        {"sliding on asphalt", {rolling, {"asphalt", 0.5f, 0, true}}, 8, "skid asphalt"},
        {"sliding over a painted line", {{"paint", 0.6f, 0, true}, {"asphalt", 0.4f, 0, true}}, 8, "skid paint"},
        {"a locked wheel", {{"asphalt", 0, -1, true}}, 8, "skid asphalt"},
        {"scrubbing at parking pace", {{"asphalt", 0.5f, 0, true}}, 1, ""},
        {"a wheel over a kerb", {rolling, {"kerb", 0.05f, 0, true}}, 3, "kerb"},
        {"a kerb drowns a squeal", {{"asphalt", 0.6f, 0, true}, {"kerb", 0, 0, true}}, 5, "kerb"},
        {"standing on a kerb", {{"kerb", 0, 0, true}}, 0, ""},
        {"sliding in the air", {{"asphalt", 0.8f, 0, false}}, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game::TyreAudio::Choice got = tyres.choose(c.wheels, c.speed);
        EXPECT_EQ(got.sound, c.sound);
        // Looks at the first character, so the volume is left unchecked when silence is expected.
        if (*c.sound) {
            EXPECT_GT(got.volume, 0.f);
            EXPECT_LE(got.volume, tyres.volume);
        }
    }
    // Louder as the slide grows.
    EXPECT_LT(tyres.choose({{"asphalt", 0.35f, 0, true}}, 8).volume, tyres.choose({{"asphalt", 0.65f, 0, true}}, 8).volume);
}

}  // namespace
