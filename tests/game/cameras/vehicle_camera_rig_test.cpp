/*
 * Checks that camera positions follow from the vehicle's dimensions and its surroundings. A Shape
 * is turned into colliders and named parts, the rig is woken on them, and the resulting local
 * positions are held against limits worked out from the same Shape. The top view is tested both as
 * a component under a deck and through its static calculations with plain numbers. The closing
 * test covers the line query that finds what is overhead, with and without the vehicle's own body.
 */
#include "game/cameras/camera_common.h"
#include "game/cameras/top_view_clearance.h"
#include "game/cameras/touch_cameras.h"
#include "game/cameras/vehicle_camera_rig.h"
#include "tests/game/cameras/camera_fixture.h"

#include <cmath>

namespace game::test {
namespace {

class VehicleCameraRigTest : public CameraWorld {
protected:
    // Lengths are in metres in the vehicle's own space, with z forward and the front at centre.z +
    // size.z / 2. trailerZ is the middle of the trailer, so the truck's -7.4 and 8.0 put its rear
    // at -11.4.
    struct Shape {
        const char* name;
        eng::vec3 centre, size;
        eng::vec3 wheel;
        float bonnet;
        float trailerZ = 0, trailerLength = 0;  // a towed trailer behind, if any
        eng::vec3 mirror{0};                     // the right side mirror's glass (the left one across), if any
        float mirrorWidth = 0;
    };

    /// A vehicle body with its steering wheel and bonnet part, carrying the four-camera rig.
    eng::GameObject* rigOn(const Shape& s, bool fit = true) {
        eng::GameObject* car = vehicle(false);
        auto* box = car->addComponent<eng::BoxCollider>();
        box->center = s.centre;
        box->size = s.size;
        world->createObject("SteeringWheel", car)->transform().setLocalPosition(s.wheel);
        eng::GameObject* body = world->createObject("Body", car);
        // Raised by half its height and scaled to the full height, a unit part centred on its
        // origin tops out at s.bonnet: 0.46 + 0.46 = 0.92 for the car.
        body->transform().setLocalPosition({0, s.bonnet / 2, 0});
        body->transform().setLocalScale({s.size.x, s.bonnet, s.size.z});
        eng::GameObject* rig = world->createObject("VehicleCameras", car);
        for (const char* name : {"DashboardCamera", "TopCamera", "FrontCamera", "OrbitCamera"}) {
            eng::GameObject* cam = world->createObject(name, rig);
            // A marker far from where the fitted cameras belong: one that the rig has not moved
            // still reads (9, 9, 9).
            cam->transform().setLocalPosition({9, 9, 9});
        }
        rig->findChild("OrbitCamera")->addComponent<CameraMovement>();
        if (s.mirrorWidth > 0)
            for (float side : {-1.f, 1.f}) {
                eng::GameObject* glass = world->createObject(side < 0 ? "MirrorGlassL" : "MirrorGlassR", car);
                glass->transform().setLocalPosition({side * s.mirror.x, s.mirror.y, s.mirror.z});
                glass->transform().setLocalScale({s.mirrorWidth, 0.1f, 1});
            }
        if (s.trailerLength > 0) {
            eng::GameObject* trailer = world->createObject("Trailer", car);
            trailer->transform().setLocalPosition({0, 0, s.trailerZ});
            trailer->addComponent<eng::BoxCollider>()->size = {2.4f, 2.2f, s.trailerLength};
        }
        // As a scene does: fields first, then the wake.
        rig->setActive(false);
        rig->addComponent<VehicleCameraRig>()->fitToVehicle = fit;
        rig->setActive(true);
        return rig;
    }
    // The rig stays at the vehicle's origin, so positions local to it can be compared with the
    // Shape's numbers directly.
    static eng::vec3 at(eng::GameObject* rig, const char* name) {
        return rig->findChild(name)->transform().localPosition();
    }
};

TEST_F(VehicleCameraRigTest, CamerasFitTheVehicleTheyRideOn) {
    const Shape shapes[] = {
        {"car", {0, 0.835f, 0}, {1.78f, 1.17f, 4.1f}, {-0.38f, 1.07f, 0.4f}, 0.92f},
        {"bus", {0, 1.675f, 0}, {2.5f, 2.65f, 10.5f}, {-0.7f, 1.3f, 4.55f}, 3.0f},
        {"truck", {0, 1.675f, 0}, {2.4f, 2.65f, 5.6f}, {-0.6f, 1.9f, 2.0f}, 1.9f, -7.4f, 8.0f},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        reset();
        eng::GameObject* rig = rigOn(s);
        // For the car these give a front at 2.05 and a roof at 1.42. The bus has its roof and its
        // bonnet both at 3.0, so its front camera must end up above the roof line.
        const float front = s.centre.z + s.size.z / 2;
        const float roof = s.centre.y + s.size.y / 2;

        const eng::vec3 eye = at(rig, "DashboardCamera");
        EXPECT_GT(eye.y, s.wheel.y);  // at eye height, ahead of the wheel: it never blocks the view
        EXPECT_GT(eye.z, s.wheel.z);
        EXPECT_LT(eye.y, roof);

        const eng::vec3 nose = at(rig, "FrontCamera");
        EXPECT_GT(nose.y, s.bonnet);
        EXPECT_LT(nose.z, front);
        EXPECT_GT(nose.z, front - 0.5f);

        // From above, the whole length (trailer too) fits the 65 degree view with room to spare.
        const eng::vec3 top = at(rig, "TopCamera");
        const float rear = s.trailerLength > 0 ? s.trailerZ - s.trailerLength / 2 : front - s.size.z;
        const float halfView = top.y * std::tan(32.5f * eng::kDeg2Rad);
        // A quarter of the length must remain in view beyond each end. The truck with its trailer
        // runs from 2.8 to -11.4, which is 14.2 m, so the view has to pass 6.35 and -14.95; that
        // takes a height of at least 16.7 m.
        EXPECT_GT(top.z + halfView, front + 0.25f * (front - rear));
        EXPECT_LT(top.z - halfView, rear - 0.25f * (front - rear));

        auto* orbit = rig->findChild("OrbitCamera")->getComponent<CameraMovement>();
        EXPECT_GE(orbit->distance, orbit->minDistance);
        EXPECT_LE(orbit->distance, orbit->maxDistance);
        // The camera's place has to agree with the distance it orbits at, or it would travel there
        // once the view is in use.
        EXPECT_NEAR(glm::length(at(rig, "OrbitCamera")), orbit->distance, 0.05f * orbit->distance);
    }
}

TEST_F(VehicleCameraRigTest, WithSideMirrorsTheDashboardViewTakesInBoth) {
    const Shape shapes[] = {
        {"car", {0, 0.835f, 0}, {1.78f, 1.17f, 4.1f}, {-0.38f, 1.07f, 0.4f}, 0.92f, 0, 0, {0.97f, 1.02f, 0.5f}, 0.2f},
        {"bus", {0, 1.675f, 0}, {2.5f, 2.65f, 10.5f}, {-0.7f, 1.3f, 4.55f}, 3.0f, 0, 0, {1.45f, 1.9f, 5.3f}, 0.1f},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        reset();
        eng::GameObject* rig = rigOn(s);
        const eng::vec3 eye = at(rig, "DashboardCamera");
        // Each mirror's outer edge within 43 degrees of straight ahead: inside a 70 degree view on 4:3.
        for (float side : {-1.f, 1.f}) {
            // The 70 degrees are vertical; on 4:3 they reach atan(tan 35 * 4 / 3), about 43
            // degrees, to each side. The edge is measured from the eye, so with an eye off centre
            // the mirror on the far side is the harder one to fit.
            const float out = std::fabs(side * (s.mirror.x + s.mirrorWidth / 2) - eye.x);
            // atan2 turns a mirror level with the eye or behind it into 90 degrees or more, so
            // such a placement fails the check.
            EXPECT_LT(std::atan2(out, s.mirror.z - eye.z), 43 * eng::kDeg2Rad) << side;
        }
        EXPECT_GT(eye.y, s.mirror.y);
        EXPECT_LT(eye.y, s.centre.y + s.size.y / 2);
        EXPECT_GT(rig->findChild("DashboardCamera")->transform().localEulerAngles().x, 0.f);  // looks down at them
    }
}

TEST_F(VehicleCameraRigTest, SwitchedOffItKeepsTheTemplatePositions) {
    // The last argument leaves fitToVehicle off, so waking the rig must not touch the positions
    // rigOn gave.
    eng::GameObject* rig = rigOn({"car", {0, 0.835f, 0}, {1.78f, 1.17f, 4.1f}, {-0.38f, 1.07f, 0.4f}, 0.92f}, false);
    for (const char* name : {"DashboardCamera", "TopCamera", "FrontCamera", "OrbitCamera"})
        EXPECT_EQ(at(rig, name), eng::vec3(9, 9, 9)) << name;
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

class TopViewTest : public CameraWorld {};

TEST_F(TopViewTest, UnderADeckTheTopViewDropsBelowItAndWidens) {
    struct Row {
        bool deck;
        float height, fov;
    };
    // The deck's underside is at 3.2 m; the view keeps 0.3 m below it and widens up to 110 degrees.
    const Row rows[] = {{false, 9.f, 65.f}, {true, 2.9f, 110.f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deck);
        reset();
        addPhysics();
        if (r.deck) {
            eng::GameObject* deck = world->createObject("Deck");
            // The middle at 3.4 less half of 0.4 gives the underside at 3.2 m. Framing the same
            // ground from 2.9 m as from 9 m would need about 126 degrees, so the limit of 110 is
            // what this row sees.
            deck->transform().setPosition({0, 3.4f, 0});
            deck->addComponent<eng::BoxCollider>()->size = {20, 0.4f, 20};
        }
        eng::GameObject* car = vehicle(false);
        auto* body = car->addComponent<eng::BoxCollider>();  // riding on its wheels, clear of the ground
        body->center = {0, 0.835f, 0};
        body->size = {1.78f, 1.17f, 4.1f};
        eng::GameObject* rig = world->createObject("VehicleCameras", car);
        eng::GameObject* top = camera("TopCamera", "Camera2");
        top->setParent(rig, false);
        top->transform().setLocalPosition({0, 9, 0});
        top->getComponent<eng::Camera>()->fieldOfView = 65;
        top->addComponent<TopViewClearance>();
        frames(3);
        EXPECT_NEAR(top->transform().localPosition().y, r.height, 0.02f);
        EXPECT_NEAR(top->getComponent<eng::Camera>()->fieldOfView, r.fov, 0.1f);

        // A hidden view does not move.
        top->getComponent<eng::Camera>()->setEnabled(false);
        // 5 m is neither the open height of 9 nor the 2.9 under the deck, so a correction made
        // while the camera is off would show.
        top->transform().setLocalPosition({0, 5, 0});
        frames(2);
        EXPECT_FLOAT_EQ(top->transform().localPosition().y, 5.f);
    }
}

TEST(TopViewFit, KeepsTheGroundFramedWithinTheWidestView) {
    struct Row {
        float allowed, height, fov;
    };
    // Keeps the half width seen from 9 m, 9 * tan 32.5 = 5.73 m, at a height of 6 m: 2 * atan(5.73
    // / 6) is about 87.4 degrees.
    const float wide = 2 * std::atan(9 * std::tan(32.5f * eng::kDeg2Rad) / 6) * eng::kRad2Deg;
    // An allowance of 20 does not raise the view above its own 9 m, 9 is the boundary, and 2.9
    // would need more than 110 degrees and is held there.
    const Row rows[] = {{20, 9, 65}, {9, 9, 65}, {6, 6, wide}, {2.9f, 2.9f, 110}};
    for (const Row& r : rows) {
        float h = 0, f = 0;
        TopViewClearance::fit(9, 65, r.allowed, 110, h, f);
        EXPECT_FLOAT_EQ(h, r.height) << r.allowed;
        EXPECT_NEAR(f, r.fov, 1e-3f) << r.allowed;
    }
}

// The top view takes in the park place: the smallest ground circle holding the vehicle's 5 m and
// the place's 3 m, centred between them; a place inside the vehicle's circle changes nothing.
TEST(TopViewFrame, HoldsTheVehicleAndItsPlace) {
    struct Row {
        eng::vec2 place;
        bool hasPlace;
        float reach;
        eng::vec2 centre;
    };
    // A place 1 m away reaches 1 + 3 = 4, which is within 5. One at -12 gives (12 + 5 + 3) / 2 =
    // 10, and the centre moves 10 - 5 = 5 towards it.
    const Row rows[] = {
        {{0, 0}, false, 5, {0, 0}},
        {{0, 1}, true, 5, {0, 0}},       // inside already
        {{0, 20}, true, 14, {0, 9}},     // (20 + 5 + 3) / 2, its centre 9 m towards the place
        {{-12, 0}, true, 10, {-5, 0}},
    };
    for (const Row& r : rows) {
        float reach = 0;
        eng::vec2 centre{0};
        // A missing place is passed as a null pointer, so frame does not see the (0, 0) of the
        // first row.
        TopViewClearance::frame({0, 0}, 5, r.hasPlace ? &r.place : nullptr, 3, reach, centre);
        EXPECT_NEAR(reach, r.reach, 1e-4f) << r.place.x << " " << r.place.y;
        EXPECT_NEAR(glm::length(centre - r.centre), 0, 1e-4f) << r.place.x << " " << r.place.y;
    }
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

class ObstacleTest : public CameraWorld {};

TEST_F(ObstacleTest, TheVehiclesOwnBodyIsNeverTheObstacle) {
    auto& physics = addPhysics();
    eng::GameObject* bus = vehicle(false);
    auto* body = bus->addComponent<eng::BoxCollider>();  // a tall body the line starts under or in
    body->center = {0, 1.7f, 0};
    body->size = {2.5f, 2.7f, 10};
    eng::GameObject* deck = world->createObject("Deck");
    deck->transform().setPosition({0, 6, 0});
    deck->addComponent<eng::BoxCollider>()->size = {30, 0.4f, 30};
    frames(3);

    struct Row {
        float fromY;
        bool ignoreBody;
        float expected;  // distance to the first obstacle; < 0: none
    };
    // The deck spans 5.8 to 6.2. From 0 the line runs 5.8, and from 1.5, inside the body, 4.3.
    // With the body counted it stops at the body's underside, 1.7 - 1.35 = 0.35. From 6.5 it
    // starts above the deck and meets nothing.
    const Row rows[] = {{0, true, 5.8f - 0}, {1.5f, true, 5.8f - 1.5f}, {0, false, 0.35f}, {6.5f, true, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fromY << " " << r.ignoreBody);
        float d = -1;
        // The line goes 8 m straight up, long enough to reach the deck from both of the heights
        // below it.
        const bool hit = cam::firstObstacle(physics, {0, r.fromY, 0}, {0, r.fromY + 8, 0},
                                            r.ignoreBody ? bus : nullptr, nullptr, d);
        EXPECT_EQ(hit, r.expected >= 0);
        // A miss has no distance to compare, so d is read on a hit alone.
        if (r.expected >= 0) { EXPECT_NEAR(d, r.expected, 0.02f); }
    }
}

}  // namespace
}  // namespace game::test
