/*
 * Runs the chase camera and three simpler follower components in a small simulated world, then
 * compares their poses with values worked out by hand. A chase test puts the stored "Loaded"
 * marker, the physics and the vehicle in place first, because SmoothFollow reads them when it
 * starts, in the first frame after it is added. Tests that leave the marker unset are the ones
 * that exercise the second load of the level. Each call of frames() then advances the world by
 * fixed steps of kDt, so expected positions and angles can be written as a rate times a frame
 * count.
 */
#include "game/cameras/follow_cameras.h"
#include "engine/ui/ui.h"
#include "game/state/keys.h"
#include "tests/game/cameras/camera_fixture.h"
#include "tests/support/full_disk.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace game::test {
namespace {

// Most tests call SetUpLevel() themselves instead of using SetUp(), because some need another
// marker, heading or scene before the camera starts. Until a test assigns them, car and chase are
// null.
class ChaseCameraTest : public CameraWorld {
protected:
    /// A moving-ready vehicle at the origin facing +Z and the chase camera behind it.
    void SetUpLevel() {
        // This must be stored before the frame below starts SmoothFollow, which otherwise loads
        // the level a second time.
        prefs->setInt(keys::kLoaded, keys::kLoadedOnce);  // no reload in these cases
        addPhysics();
        car = vehicle();
        car->addComponent<eng::BoxCollider>();
        // With interpolation off, the transform the camera reads is the body's own pose, not one
        // blended between physics steps.
        car->getComponent<eng::Rigidbody>()->interpolate = false;
        eng::GameObject* go = camera("MainCamera", "MainCamera");
        go->transform().setPosition({0, 0, -10});
        chase = go->addComponent<SmoothFollow>();
        chase->distance = 10;
        chase->height = 5;
        // With the vehicle at the origin, the point looked at is (0, 1, 0), so the settled camera
        // stands at height 1 + 5 = 6 and z = -10.
        chase->offset = {0, 1, 0};
        frames(1);  // start: target found at the end of the first frame
    }
    // The heading is in degrees about the up axis.
    void turnVehicle(float heading) {
        car->transform().setRotation(eng::angleAxis(heading, eng::kUp));
    }
    // The velocity follows the present forward axis, so a turn made afterwards does not redirect
    // it.
    void drive(float metresPerSecond) {
        car->getComponent<eng::Rigidbody>()->setVelocity(car->transform().forward() * metresPerSecond);
    }

    eng::GameObject* car = nullptr;
    SmoothFollow* chase = nullptr;
};

TEST_F(ChaseCameraTest, StartFindsTheVehicleAndTakesItsHeading) {
    prefs->setInt(keys::kLoaded, keys::kLoadedOnce);
    addPhysics();
    car = vehicle();
    // The turn comes before the camera starts. At rest the heading rate is 0, so the 30 degrees
    // checked below can only be taken at start, not blended in.
    turnVehicle(30);
    chase = camera("MainCamera", "MainCamera")->addComponent<SmoothFollow>();
    frames(1);
    EXPECT_EQ(SmoothFollow::instance.get(), chase);
    EXPECT_EQ(chase->target.get(), car);
    EXPECT_EQ(chase->CarRigidBody.get(), car->getComponent<eng::Rigidbody>());
    EXPECT_NEAR(headingOf(chase->transform()), 30.f, 1e-3f);
    EXPECT_TRUE(chase->startingRotation == chase->transform().rotation());
}

TEST_F(ChaseCameraTest, HeadingRateFollowsSpeed) {
    struct Row {
        float speed, rate;
    };
    // The rate grows in proportion to speed and stops at 3 from 40/3 m/s on: half that speed,
    // about 6.67 m/s, gives 1.5, while 20 and 100 both give 3.
    const Row rows[] = {{0, 0}, {40.f / 6.f, 1.5f}, {40.f / 3.f, 3}, {20, 3}, {100, 3}};
    for (const Row& r : rows) EXPECT_NEAR(SmoothFollow::headingRate(r.speed), r.rate, 1e-5f) << r.speed;
}

TEST_F(ChaseCameraTest, AtRestTheHeadingDoesNotFollowATurnOnTheSpot) {
    SetUpLevel();
    // Spin without travel keeps the speed at 0, and so the heading rate too. One second at 90
    // degrees a second would give 90 degrees; the check asks for only 60, which leaves room for
    // the body to lose some spin.
    car->getComponent<eng::Rigidbody>()->setAngularVelocity({0, glm::radians(90.f), 0});
    frames(60);
    EXPECT_GT(headingOf(car->transform()), 60.f) << "the vehicle turned";
    EXPECT_NEAR(headingTo(chase->transform(), 0.f), 0.f, 1e-3f);
    EXPECT_FLOAT_EQ(chase->rotationDamping, 0.f);
}

TEST_F(ChaseCameraTest, AboveThirteenMetresASecondTheHeadingFollowsAtThree) {
    SetUpLevel();
    chase->transform().setRotation(eng::angleAxis(-90.f, eng::kUp));  // 90 degrees off the vehicle
    drive(20);
    frames(1);
    EXPECT_FLOAT_EQ(chase->rotationDamping, 3.f);
    // One frame closes 3 x 1/60 of the 90 degrees.
    EXPECT_NEAR(headingTo(chase->transform(), -90.f + 90.f * 3.f * kDt), 0.f, 0.05f);
}

// Set down elsewhere and turned (a teleport of its body), the vehicle at rest takes the camera
// straight behind it at its height at once; after that the blends go on as before.
TEST_F(ChaseCameraTest, ATeleportSeatsTheCameraBehindTheVehicle) {
    SetUpLevel();
    frames(30);
    auto* body = car->getComponent<eng::Rigidbody>();
    // The second pose keeps the position and changes only the heading, so a sudden turn alone must
    // seat the camera as well.
    for (float heading : {90.f, -135.f}) {
        SCOPED_TRACE(heading);
        body->setPose({20, 0, 5}, eng::angleAxis(heading, eng::kUp));
        frames(1);
        // The height of 1 is the offset above the vehicle's origin. For heading 90 the vehicle
        // faces +X, so this point is (10, 1, 5) and the camera belongs at (10, 6, 5).
        const eng::vec3 behind = eng::vec3(20, 1, 5) - eng::angleAxis(heading, eng::kUp) * eng::kForward * 10.f;
        EXPECT_NEAR(headingTo(chase->transform(), heading), 0.f, 1e-2f);
        EXPECT_NEAR(glm::length(chase->transform().position() - (behind + eng::vec3(0, 5, 0))), 0.f, 1e-3f);
    }
    // The same vehicle now turns smoothly, about 45 degrees in the half second. Unlike the jump in
    // pose, this must leave the camera's heading alone.
    body->setAngularVelocity({0, glm::radians(90.f), 0});
    frames(30);
    EXPECT_NEAR(headingTo(chase->transform(), -135.f), 0.f, 1e-2f) << "at rest it does not follow a turn";
}

TEST_F(ChaseCameraTest, HeightBlendsAndTheCameraSitsBehindLookingAtTheOffsetPoint) {
    SetUpLevel();
    // SetUpLevel() has already run one blend, so the height is put back to 0 to give the next
    // frame a known start.
    chase->transform().setPosition({0, 0, -10});
    frames(1);
    const eng::vec3 p = chase->transform().position();
    const eng::vec3 wanted{0, 1, 0};  // vehicle origin plus offset
    // The height closes 2 x 1/60 of the gap to 6 in one frame, from 0 to 0.2. The distance of 10
    // is measured level, so z stays at -10 whatever the height.
    EXPECT_NEAR(p.y, (1.f + 5.f) * 2.f * kDt, 1e-4f);
    EXPECT_NEAR(p.x, 0.f, 1e-4f);
    EXPECT_NEAR(p.z, -10.f, 1e-4f);
    const eng::vec3 look = glm::normalize(wanted - p);
    EXPECT_GT(glm::dot(chase->transform().forward(), look), 0.99999f);

    // Ten seconds of blending leave a gap far below the tolerance.
    frames(600);
    EXPECT_NEAR(chase->transform().position().y, 6.f, 1e-3f);
}

TEST_F(ChaseCameraTest, ResolutionKey) {
    struct Row {
        bool phone;
        int saved, width, height;
        bool changes;
    };
    // A phone goes full screen at the saved size with a 16:9 camera; a desktop only sizes its
    // window and the camera keeps following its viewport.
    const Row rows[] = {{true, 506, 900, 506, true}, {true, 720, 1280, 720, true}, {true, 1080, 1920, 1080, true},
                        {true, 0, 0, 0, false},      {true, 480, 0, 0, false},     {false, 506, 900, 506, true},
                        {false, 1080, 1920, 1080, true}, {false, 0, 0, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.saved) + (r.phone ? " phone" : " desktop"));
        // Each row needs a camera that has not started yet, so the world is renewed first and the
        // settings are written into the new one.
        reset();
        platform->phone = r.phone;
        prefs->setInt(keys::kLoaded, keys::kLoadedOnce);
        prefs->setInt(keys::kResolution, r.saved);
        // No row expects 1000 x 600, so an untouched screen can be told from a resized one.
        platform->setResolution(1000, 600, false);
        eng::GameObject* go = camera("MainCamera", "MainCamera");
        auto* cam = go->getComponent<eng::Camera>();
        // 1.25 is neither 16:9 nor the ratio of the 1000 x 600 window, so it survives only if
        // nothing sets the aspect.
        cam->aspect = 1.25f;
        go->addComponent<SmoothFollow>();
        frames(1);
        EXPECT_EQ(platform->screenWidth(), r.changes ? r.width : 1000);
        EXPECT_EQ(platform->screenHeight(), r.changes ? r.height : 600);
        EXPECT_EQ(platform->fullscreen(), r.changes && r.phone);
        EXPECT_FLOAT_EQ(cam->aspect, r.changes && r.phone ? 1.7777778f : 1.25f);
        EXPECT_EQ(cam->autoAspect, !(r.changes && r.phone));
    }
}

TEST_F(ChaseCameraTest, EveryEntryLoadsTheLevelTwice) {
    struct Row {
        int before;
        std::vector<int> seenByEachLoad;  // "Loaded" as each build of the scene found it
    };
    // Any marker but 3 leads to a second build, which finds 3. With 3 already stored, the first
    // build counts as the second pass and no reload follows.
    const Row rows[] = {{0, {0, 3}}, {7, {7, 3}}, {3, {3}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        reset();
        prefs->setInt(keys::kLoaded, r.before);
        std::vector<int> seen;
        world->addScene({"Level", [&](eng::World& w) {
                             // Read before the camera is created, so this is the value the load
                             // found and not one written by SmoothFollow.
                             seen.push_back(prefs->getInt(keys::kLoaded));
                             eng::GameObject* go = w.createObject("MainCamera");
                             go->setTag("MainCamera");
                             go->addComponent<eng::Camera>();
                             go->addComponent<SmoothFollow>();
                             return true;
                         }});
        ASSERT_TRUE(world->loadSceneNow("Level"));
        frames(1);  // the reload is done by the end of the level's first frame
        EXPECT_EQ(seen, r.seenByEachLoad);
        // More frames show that the finished marker does not set off another load.
        frames(5);
        EXPECT_EQ(seen, r.seenByEachLoad);
        EXPECT_EQ(prefs->getInt(keys::kLoaded), keys::kLoadedDone);
    }
}

TEST_F(ChaseCameraTest, AStoreThatCannotBeWrittenStillLoadsTheLevelJustTwice) {
    // The process id keeps test runs at the same time from sharing one file.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("chase_full_disk_" + std::to_string(getpid()) + ".db");
    // The two suffixes name the side files SQLite keeps beside a database in write-ahead mode, and
    // they have to go together with it.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    // The fixture's pointer is reassigned because the checks below must read this file-backed
    // store. It has to be in place before the level loads.
    prefs = world->addService(std::make_unique<eng::Prefs>(file.string()));
    int builds = 0;
    world->addScene({"Level", [&](eng::World& w) {
                         ++builds;
                         eng::GameObject* go = w.createObject("MainCamera");
                         go->setTag("MainCamera");
                         go->addComponent<eng::Camera>();
                         go->addComponent<SmoothFollow>();
                         return true;
                     }});
    {
        // The disk counts as full only inside this block, which covers both the load and the
        // frames in which the marker is written.
        test_support::FullDisk full;
        ASSERT_TRUE(world->loadSceneNow("Level"));
        frames(6);
    }
    EXPECT_EQ(builds, 2) << "the marker reads back from memory when the file refuses it";
    // This shows that writing really failed, so the count of two builds was reached without the
    // file.
    EXPECT_FALSE(prefs->saving());
    EXPECT_EQ(prefs->getInt(keys::kLoaded), keys::kLoadedDone);
    // The world owning the store is let go before the store's files are deleted.
    reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

// What the renderer would draw: the enabled cameras and canvases in each frame's render step.
struct DrawProbe : eng::System {
    // One entry for each render step, including those where nothing is enabled.
    std::vector<int> drawn;
    void render(eng::World& w) override {
        int n = 0;
        for (auto* c : w.findAll<eng::Camera>()) n += c->enabled();
        for (auto* c : w.findAll<eng::ui::Canvas>()) n += c->enabled();
        drawn.push_back(n);
    }
};

TEST_F(ChaseCameraTest, TheThrowAwayFirstPassDrawsNothing) {
    DrawProbe probe;
    // The world is given the address of a local object, so the probe is removed again before the
    // test returns.
    world->addSystem(&probe);
    world->addScene({"Level", [](eng::World& w) {
                         eng::GameObject* go = w.createObject("MainCamera");
                         go->setTag("MainCamera");
                         go->addComponent<eng::Camera>();
                         go->addComponent<SmoothFollow>();
                         w.createObject("Canvas")->addComponent<eng::ui::Canvas>();
                         return true;
                     }});
    ASSERT_TRUE(world->loadSceneNow("Level"));
    frames(3);
    world->removeSystem(&probe);
    // The first frame belongs to the pass that will be thrown away and draws nothing. After the
    // reload one camera and one canvas are enabled, which makes 2 in each later frame.
    EXPECT_EQ(probe.drawn, (std::vector<int>{0, 2, 2}));
}

TEST_F(ChaseCameraTest, RotateTurnsFromTheStartingRotationAndEnds) {
    prefs->setInt(keys::kLoaded, keys::kLoadedOnce);
    chase = camera("MainCamera", "MainCamera")->addComponent<SmoothFollow>();  // no vehicle
    frames(1);
    // Counted after the start, so that only a routine left behind by Rotate() could raise it.
    const size_t before = world->routineCount();
    chase->Rotate(90);
    frames(240);
    // A quaternion and its negative are the same rotation, hence the absolute value. The limit
    // allows an error of roughly 0.16 degrees.
    EXPECT_GT(std::abs(glm::dot(chase->transform().rotation(), eng::angleAxis(90, eng::kUp))), 1.f - 1e-6f);
    EXPECT_LE(world->routineCount(), before);
}

class FollowerTest : public CameraWorld {};

TEST_F(FollowerTest, OffsetFollowerKeepsCloseAndWaitsForItsTarget) {
    eng::GameObject* go = world->createObject("Cam");
    auto* follow = go->addComponent<CameraFollow>();
    follow->offset = {0, 3, -6};
    frames(2);  // no player: nothing moves
    EXPECT_EQ(go->transform().position(), eng::vec3(0));

    eng::GameObject* car = vehicle(false);
    car->transform().setPosition({4, 0, 10});
    follow->player = car;
    // The vehicle at (4, 0, 10) plus the offset (0, 3, -6). The gap from the origin is about 6.4,
    // so after one frame less than 0.13 may remain.
    const eng::vec3 point{4, 3, 4};
    const float gap = glm::length(point);
    frames(1);  // a smoothing time of 0.125 frames: all but about 2% of the gap goes at once
    EXPECT_LT(glm::length(go->transform().position() - point), 0.02f * gap);
    frames(2);
    EXPECT_LT(glm::length(go->transform().position() - point), 1e-3f);
}

TEST_F(FollowerTest, TrailingCameraSkipsFramesWithoutAVehicleThenTrailsBehind) {
    eng::GameObject* go = world->createObject("Cam");
    auto* trail = go->addComponent<SmoothFollow2>();
    frames(3);
    EXPECT_EQ(go->transform().position(), eng::vec3(0));

    eng::GameObject* car = vehicle(false);
    car->transform().setPosition({0, 0, 20});
    trail->target = car;
    frames(600);
    // The camera settles 3 behind and 3 above the vehicle at z = 20, looking down at its origin
    // along (0, -3, 3).
    EXPECT_LT(glm::length(go->transform().position() - eng::vec3(0, 3, 17)), 1e-2f);
    EXPECT_GT(glm::dot(go->transform().forward(), glm::normalize(eng::vec3(0, -3, 3))), 0.999f);
}

TEST_F(FollowerTest, OrbitKeysTurnAboutThePivotAndCancelTogether) {
    struct Row {
        bool e, q;
        float degrees;  // expected turn in one frame at 90 degrees a second
    };
    // A single key turns 90 / 60 = 1.5 degrees in one frame, E positive and Q negative.
    const Row rows[] = {{true, false, 1.5f}, {false, true, -1.5f}, {true, true, 0}, {false, false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "E " << r.e << " Q " << r.q);
        reset();
        eng::GameObject* jig = world->createObject("Jig");
        // The pivot lies off the world origin, so a turn about the origin would miss the expected
        // position. The camera starts at (0, 2, -10) from it.
        jig->transform().setPosition({1, 0, 1});
        eng::GameObject* go = world->createObject("Cam");
        go->transform().setPosition({1, 2, -9});
        auto* orbit = go->addComponent<CameraOrbit>();
        orbit->cameraJig = jig;
        orbit->rotateSpeed = 90;
        input->setKey("E", r.e);
        input->setKey("Q", r.q);
        frames(1);
        const eng::vec3 expected =
            eng::vec3(1, 0, 1) + eng::angleAxis(r.degrees, eng::kUp) * eng::vec3(0, 2, -10);
        EXPECT_LT(glm::length(go->transform().position() - expected), 1e-4f);
        // The camera's own heading has to turn by the same angle, which keeps it facing the pivot.
        EXPECT_NEAR(headingTo(go->transform(), r.degrees), 0.f, 1e-3f);
    }
}

}  // namespace
}  // namespace game::test
