/*
 * Steps the showroom's camera scripts and its double-press script through simulated frames and
 * checks where they end and how they move on the way. Input is placed in the fixture's input
 * service and takes effect when the next frame runs, so a press, drag or click is a state change
 * followed by frames(). Many checks depend on exact frame counts at 60 frames a second. Pointers
 * kept by the fixtures belong to the current world and must be fetched again when it is rebuilt.
 */
#include "game/cameras/showroom_cameras.h"
#include "engine/ui/ui.h"
#include "tests/game/cameras/camera_fixture.h"

#include <vector>

namespace game::test {
namespace {

// The camera is given its three presets before its first frame, so it starts with them in place.
class GarageCameraTest : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        go = camera("GarageCam", "Untagged");
        garage = go->addComponent<GarageCamera>();
        garage->camPosition = presets;
        frames(1);
    }
    // The key is down for a single frame. The caller must run at least one more frame before
    // pressing again, or the release is never seen.
    void pressN() {
        input->setKey("N", true);
        frames(1);
        input->setKey("N", false);
    }
    float distanceTo(int preset) const { return glm::length(go->transform().position() - presets[preset]); }

    const std::vector<eng::vec3> presets{{0, 2, -6}, {6, 3, 0}, {0, 8, 6}};
    eng::GameObject* go = nullptr;
    GarageCamera* garage = nullptr;
};

TEST_F(GarageCameraTest, KeyNVisitsEachPresetInTurnInOneSecond) {
    // Starting from preset 0, the index goes up by one and wraps from 2 back to 0.
    for (int expected : {1, 2, 0}) {
        SCOPED_TRACE(expected);
        const eng::vec3 from = go->transform().position();
        pressN();
        EXPECT_EQ(garage->targetPosition, expected);
        // With the frame inside pressN() this makes 30 frames, half of the one-second move.
        frames(29);  // half a second in
        const eng::vec3 halfway = (from + presets[expected]) * 0.5f;
        EXPECT_LT(glm::length(go->transform().position() - halfway), 0.01f * glm::length(presets[expected] - from) + 1e-4f);
        // 61 frames in all, one beyond the full second. The camera must then be exactly on the
        // preset, not merely close to it.
        frames(31);
        EXPECT_EQ(go->transform().position(), presets[expected]);
    }
}

TEST_F(GarageCameraTest, DeActivateTargetOnlyReturnsFromPresetOne) {
    struct Row {
        int start;
        int expectedIndex;
        int expectedPreset;  // where the camera ends up
    };
    // Only index 1 goes back to 0; from 2 or 0 the call changes nothing.
    const Row rows[] = {{1, 0, 0}, {2, 2, 2}, {0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.start);
        garage->GoTarget(r.start);
        // Ten frames longer than a move takes, so the camera has arrived before the next call.
        frames(70);
        garage->DeActivateTarget();
        frames(70);
        EXPECT_EQ(garage->targetPosition, r.expectedIndex);
        EXPECT_EQ(go->transform().position(), presets[r.expectedPreset]);
    }
}

TEST_F(GarageCameraTest, GoTargetOutsideThePresetsIsIgnored) {
    garage->GoTarget(1);
    frames(70);
    // The valid indices are 0 to 2, so these lie just outside on both sides. Starting from 1 also
    // exposes clamping, which would move the camera to preset 2 or 0.
    for (int bad : {3, -1}) {
        garage->GoTarget(bad);
        frames(70);
        EXPECT_EQ(garage->targetPosition, 1);
        EXPECT_EQ(go->transform().position(), presets[1]);
    }
}

TEST_F(GarageCameraTest, LooksAtItsTargetEveryFrame) {
    eng::GameObject* car = world->createObject("Showcase");
    car->transform().setPosition({1, 0, 1});
    garage->SetTarget(car);
    garage->GoTarget(2);
    frames(70);  // arrived and still
    // The camera no longer moves, so a direction taken before the last frame is still right after
    // it.
    const eng::vec3 toCar = glm::normalize(eng::vec3(1, 0, 1) - go->transform().position());
    frames(1);
    EXPECT_GT(glm::dot(go->transform().forward(), toCar), 0.9999f);
}

class DragMouseOrbitTest : public CameraWorld {};

TEST_F(DragMouseOrbitTest, AWallBetweenVehicleAndCameraPushesTheCameraOut) {
    struct Row {
        bool wall;
        float expectedDistance;
    };
    // The wall's near face is 3.5 m behind the vehicle's centre on the camera's line.
    const Row rows[] = {{false, 10.f}, {true, 13.5f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wall);
        reset();
        addPhysics();
        eng::GameObject* car = vehicle(false);
        car->transform().setPosition({0, 1, 0});
        car->addComponent<eng::BoxCollider>()->size = {2, 1.5f, 4.5f};  // its own body is no obstacle
        if (r.wall) {
            eng::GameObject* wall = world->createObject("Wall");
            // A depth of 1 about z = -4 puts the near face at -3.5. The expected distance is that
            // 3.5 added to the 10 set below, which places the camera beyond the wall.
            wall->transform().setPosition({0, 1, -4});
            wall->addComponent<eng::BoxCollider>()->size = {20, 10, 1};
        }
        eng::GameObject* go = camera("Orbit", "MainCamera");
        go->transform().setPosition({0, 1, -10});
        auto* orbit = go->addComponent<DragMouseOrbit>();
        orbit->distance = 10;
        frames(3);  // the colliders join the simulation at a physics step
        EXPECT_NEAR(orbit->distance, r.expectedDistance, 0.02f);
        EXPECT_NEAR(glm::length(go->transform().position() - eng::vec3(0, 1, 0)), r.expectedDistance, 0.02f);
    }
}

TEST_F(DragMouseOrbitTest, AFlickKeepsTurningAndDiesAway) {
    vehicle(false);
    eng::GameObject* go = camera("Orbit", "MainCamera");
    auto* orbit = go->addComponent<DragMouseOrbit>();
    orbit->distance = 10;
    frames(1);
    eng::Touch t;
    t.position = {300, 300};
    t.deltaPosition = {5, 0};
    t.phase = eng::TouchPhase::Moved;
    input->setTouches({t});
    frames(1);
    // The finger is lifted after one frame, so any further turn comes from the speed the orbit has
    // kept.
    input->setTouches({});
    // A drag of 5 gives a turn of 5 x 20 x 0.02 = 2 in its first frame.
    const float kick = 5 * 20 * 0.02f;
    EXPECT_NEAR(orbit->rotationYAxis, kick, 1e-4f);
    const float yaw1 = orbit->rotationYAxis;
    frames(1);
    EXPECT_GT(orbit->rotationYAxis, yaw1);  // still turning
    // Ten seconds are enough for the kept speed to fade to almost nothing.
    frames(600);
    EXPECT_NEAR(orbit->velocityX, 0.f, 1e-3f);
}

class CameraRotateTest : public CameraWorld {};

TEST_F(CameraRotateTest, IdleTurnStartsAfterAboutFiftyFramesEasesInAndAPressStopsIt) {
    eng::GameObject* pivot = world->createObject("Pivot");
    eng::GameObject* go = camera("Showroom", "MainCamera");
    go->transform().setPosition({0, 0, -5});
    auto* rot = go->addComponent<CameraRotate>();
    rot->targetObject = pivot;
    frames(1);
    // Taken after the start frame, so that start-up changes to the angle do not count as turning.
    const float x0 = rot->xDeg;

    // After 49 frames in all the camera is still; four frames later it must have begun to turn.
    frames(48);
    EXPECT_FLOAT_EQ(rot->xDeg, x0);
    frames(4);
    const float x1 = rot->xDeg;
    EXPECT_GT(x1, x0);
    frames(1);
    // The turn made in one early frame, compared below with that of one frame about fifty frames
    // later.
    const float step1 = rot->xDeg - x1;
    frames(50);
    const float before = rot->xDeg;
    frames(1);
    EXPECT_GT(rot->xDeg - before, step1);  // the turn gathers speed

    // The press clears both the idle count and the built-up turning speed. The mouse stays still
    // while held, so dragging adds no angle either.
    input->setMouseButton(0, true);
    frames(1);
    EXPECT_FLOAT_EQ(rot->idleTimer, 0.f);
    EXPECT_FLOAT_EQ(rot->idleSmooth, 0.f);
    const float held = rot->xDeg;
    frames(10);
    EXPECT_FLOAT_EQ(rot->xDeg, held);
}

TEST_F(CameraRotateTest, WithoutAPivotOneIsMadeInFront) {
    eng::GameObject* go = camera("Showroom", "MainCamera");
    go->transform().setPosition({1, 2, 3});
    auto* rot = go->addComponent<CameraRotate>();
    frames(1);
    ASSERT_TRUE(rot->targetObject);
    EXPECT_EQ(rot->targetObject->name(), "Cam Target");
    // The pivot is placed 5 ahead along +Z, from z = 3 to z = 8, which is also the distance the
    // camera then keeps.
    EXPECT_LT(glm::length(rot->targetObject->transform().position() - eng::vec3(1, 2, 8)), 1e-4f);
    EXPECT_FLOAT_EQ(rot->currentDistance, 5.f);
}

class FocusOnMeTest : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        button = world->createObject("Start");
        image = button->addComponent<eng::ui::Image>();
        focus = world->createObject("Focus")->addComponent<FocusOnMeScript>();
        focus->startbtn = button;
    }
    eng::GameObject* button = nullptr;
    eng::ui::Image* image = nullptr;
    FocusOnMeScript* focus = nullptr;
};

TEST_F(FocusOnMeTest, SecondPressWithinFiveSecondsTintsTheButtonGreen) {
    struct Row {
        float gap;
        bool green;
    };
    // The gaps lie on both sides of the five-second limit. The row without a tint comes after two
    // that log "changed!", so its log check needs SetUp() to begin with an empty log.
    const Row rows[] = {{1, true}, {4.5f, true}, {6, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.gap);
        SetUp();  // a fresh world for each row
        frames(1);
        focus->ddo();
        seconds(r.gap);
        focus->ddo();
        EXPECT_EQ(image->color == eng::colors::green, r.green);
        EXPECT_EQ(eng::Log::get().contains("changed!"), r.green);
    }
}

TEST_F(FocusOnMeTest, DoubleClickOnTheObjectIsTold) {
    addPhysics();
    eng::GameObject* cam = camera("Eye", "MainCamera");
    // From here the camera looks along +Z at the box at the origin, so the middle of the screen
    // falls on it.
    cam->transform().setPosition({0, 0, -5});
    focus->gameObject().addComponent<eng::BoxCollider>();
    input->setMousePosition({640, 360});  // the middle of the default screen
    // The new collider has to be in the simulation before a click can hit it.
    frames(2);

    // One frame down and one frame up, so each call is a complete click with its own press.
    auto click = [&] {
        input->setMouseButton(0, true);
        frames(1);
        input->setMouseButton(0, false);
        frames(1);
    };
    click();
    EXPECT_EQ(logCount("Mouse clicked once"), 1u);
    EXPECT_EQ(logCount("ISWORKING!!!!"), 0u);
    // The second press comes five frames after the first, about 0.08 seconds, well within a double
    // click.
    frames(3);
    click();
    EXPECT_EQ(logCount("ISWORKING!!!!"), 1u);
    // The second click of a pair is reported as a double click only, so the single count stays at
    // 1.
    EXPECT_EQ(logCount("Mouse clicked once"), 1u);

    seconds(0.5f);  // too slow for a double click: a fresh single click
    click();
    EXPECT_EQ(logCount("Mouse clicked once"), 2u);
    EXPECT_EQ(logCount("ISWORKING!!!!"), 1u);

    input->setMousePosition({10, 10});  // off the object: nothing
    // The wait rules out a double click, so an unchanged single count shows that the click missed
    // the object.
    seconds(0.5f);
    click();
    EXPECT_EQ(logCount("Mouse clicked once"), 2u);
}

}  // namespace
}  // namespace game::test
