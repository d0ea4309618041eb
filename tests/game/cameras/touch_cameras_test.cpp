/*
 * Drives the touch and scroll cameras in a simulated world and reads back their angles, distance
 * and position. Tests place a vehicle and a camera, let time pass until the camera has found the
 * vehicle, then queue input and step a frame; the order matters because the vehicle is looked up
 * with a delay. Drag pads are checked as the switch that lets touches through to a camera, and the
 * menu camera for the graphics setting it shares with the stored preferences.
 */
#include "game/cameras/touch_cameras.h"
#include "game/state/keys.h"
#include "tests/game/cameras/camera_fixture.h"

namespace game::test {
namespace {

eng::Touch finger(int id, eng::vec2 at, eng::vec2 moved, eng::TouchPhase phase = eng::TouchPhase::Moved) {
    eng::Touch t;
    t.fingerId = id;
    t.position = at;
    t.deltaPosition = moved;
    t.phase = phase;
    return t;
}

TEST(ClampAngle, WrapsOneTurnThenClamps) {
    struct Row {
        float angle, min, max, expected;
    };
    // A single turn is added or removed before the clamp. -725 becomes -365 and so ends at -90,
    // where a full wrap would give -5; 350 is within a turn, so it clamps to 80 instead of
    // becoming -10.
    const Row rows[] = {
        {-370, 10, 80, 10},  // -370 -> -10 -> 10
        {370, 10, 80, 10},   {45, 10, 80, 45},    {5, 10, 80, 10},  {100, 10, 80, 80},
        {-370, -90, 90, -10}, {-725, -90, 90, -90}, {350, -80, 80, 80},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(TouchOrbitCamera::ClampAngle(r.angle, r.min, r.max), r.expected) << r.angle;
}

class TouchCameraTest : public CameraWorld {
protected:
    template <class T>
    T* orbitCamera(const std::string& tag = "Untagged") {
        eng::GameObject* go = camera("Orbit", tag);
        // The pitch is set before the component is added, because the camera takes its starting y
        // from the transform; 30 lies inside the limits of 10 and 80.
        go->transform().setEulerAngles({30, 0, 0});
        return go->addComponent<T>();
    }
};

TEST_F(TouchCameraTest, ScrollZoomScalesTheDistanceThenClamps) {
    struct Row {
        float distance;
        int notches;
        float expected;
    };
    // From 1.0 one notch gives 1.1 or 0.9. The outer rows start at a limit and push past it, so
    // 1.5 and 0.5 must come back unchanged.
    const Row rows[] = {{1.5f, 1, 1.5f}, {1.0f, 1, 1.1f}, {1.0f, -1, 0.9f}, {0.5f, -5, 0.5f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.distance);
        reset();
        vehicle(false);
        auto* cam = orbitCamera<CameraMovement>();
        cam->distance = r.distance;
        frames(2);  // the vehicle is looked up in a physics step
        // Written again so that the measured frame starts from the row's value, whatever the
        // warm-up frames did to it.
        cam->distance = r.distance;
        input->addScroll(float(r.notches));
        frames(1);
        EXPECT_NEAR(cam->distance, r.expected, 1e-5f);
    }
}

TEST_F(TouchCameraTest, PitchStaysWithinItsLimitsWhateverTheDrag) {
    vehicle(false);
    auto* cam = orbitCamera<CameraMovement>();
    frames(2);
    for (float dy : {-4000.f, 4000.f}) {
        input->setTouches({finger(0, {100, 100}, {0, dy})});
        frames(1);
        EXPECT_GE(cam->y, 10.f);
        EXPECT_LE(cam->y, 80.f);
    }
    // A pitch of -370 comes back to -10, then up to the lowest limit.
    cam->y = -370;
    // With no touch left, the change in y on this frame comes from the clamp alone.
    input->setTouches({});
    frames(1);
    EXPECT_FLOAT_EQ(cam->y, 10.f);
}

TEST_F(TouchCameraTest, OneFingerOrbitsAndTheCameraGlidesToTheOrbitPoint) {
    eng::GameObject* car = vehicle(false);
    car->transform().setPosition({5, 0, 5});
    auto* cam = orbitCamera<CameraMovement>();
    cam->distance = 1.5f;
    frames(2);
    EXPECT_NEAR(cam->y, 30.f, 1e-3f);
    input->setTouches({finger(0, {100, 100}, {10, 0})});
    frames(1);
    // x is the yaw and y the pitch: 10 * 175 * 0.02 = 35 degrees for this drag.
    EXPECT_NEAR(cam->x, 10 * 175 * 0.02f, 1e-3f);
    EXPECT_EQ(cam->touch.deltaPosition, eng::vec2(10, 0));
    input->setTouches({});
    // The position only approaches its target, so many frames pass before it is compared; the
    // touches are cleared first to hold the angles still.
    frames(600);
    const eng::quat rot = eng::eulerToQuat({cam->y, cam->x, 0});
    const eng::vec3 want = rot * eng::vec3(0, 0, -1.5f) + eng::vec3(5, 0, 5);
    EXPECT_LT(glm::length(cam->transform().position() - want), 1e-3f);
}

TEST_F(TouchCameraTest, PinchApartMovesAwayAndTogetherComesNearer) {
    struct Row {
        float lastDist;
        float spacing;  // finger spacing this frame
        float expectedChange;
    };
    // Each finger moves 5 px, apart or together: the movement vectors differ by 10 px.
    const Row rows[] = {{100, 110, +10 * 2.f / 10.f}, {110, 100, -10 * 2.f / 10.f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.spacing);
        reset();
        vehicle(false);
        auto* cam = orbitCamera<CameraMove>();
        cam->pinchSpeed = 2;
        cam->distance = 1.0f;
        seconds(0.4f);  // the vehicle is looked up after 0.3 s
        cam->canDrag = true;
        // Plays the previous frame's spacing, which decides the sign: 110 after 100 is a pinch
        // apart, and 10 px * 2 / 10 takes the distance from 1.0 to 3.0.
        cam->lastDist = r.lastDist;
        const float dir = r.spacing > r.lastDist ? 1.f : -1.f;
        input->setTouches({finger(0, {200 - r.spacing / 2, 300}, {-5 * dir, 0}),
                           finger(1, {200 + r.spacing / 2, 300}, {5 * dir, 0})});
        frames(1);
        EXPECT_NEAR(cam->distance, 1.0f + r.expectedChange, 1e-4f);
        EXPECT_FLOAT_EQ(cam->lastDist, r.spacing);
    }
}

TEST_F(TouchCameraTest, DragSwitchOffIgnoresTouchesAndTheVehicle) {
    eng::GameObject* car = vehicle(false);
    eng::GameObject* go = camera("Kestrom", "Kestrom_Camera");
    go->transform().setPosition({0, 2, -3});
    auto* cam = go->addComponent<CameraMove>();
    auto* drag = world->createObject("DragPad")->addComponent<DragCamera>();
    seconds(0.4f);
    EXPECT_EQ(drag->cm.get(), cam);

    // Both the target and a finger move while the switch is off, so a camera reacting to either
    // would leave its place.
    car->transform().setPosition({10, 0, 10});
    input->setTouches({finger(0, {100, 100}, {30, 20})});
    frames(3);
    EXPECT_EQ(go->transform().position(), eng::vec3(0, 2, -3));

    drag->EnableDrag(true);
    frames(1);
    EXPECT_TRUE(cam->canDrag);
    // With the switch on the camera is placed on its orbit at once.
    const eng::vec3 want = eng::eulerToQuat({cam->y, cam->x, 0}) * eng::vec3(0, 0, -cam->distance) + eng::vec3(10, 0, 10);
    EXPECT_LT(glm::length(go->transform().position() - want), 1e-4f);

    drag->EnableDrag(false);
    const eng::vec3 held = go->transform().position();
    frames(3);
    EXPECT_EQ(go->transform().position(), held);
}

TEST_F(TouchCameraTest, MenuCameraAppliesAndStoresTheGraphicsChoice) {
    struct Row {
        int stored;
        bool sceneOn, expectOn;
    };
    // 0 switches the effect off and 1 switches it on, whatever the scene had; a value outside
    // those two, here 5, leaves the scene's own setting.
    const Row rows[] = {{0, true, false}, {1, false, true}, {5, true, true}, {5, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        reset();
        prefs->setInt(keys::kGraphics, r.stored);
        eng::GameObject* go = camera("MenuCamera", "MainCamera", r.sceneOn);
        go->addComponent<CameraMove_Menu>();
        frames(1);
        EXPECT_EQ(go->getComponent<eng::PostEffect>()->enabled(), r.expectOn);
    }

    reset();
    eng::GameObject* go = camera("MenuCamera", "MainCamera");
    auto* menu = go->addComponent<CameraMove_Menu>();
    frames(1);
    menu->OnHigh_Graphics();
    EXPECT_TRUE(go->getComponent<eng::PostEffect>()->enabled());
    EXPECT_EQ(prefs->getInt(keys::kGraphics), 1);
    menu->OnNormal_Graphics();
    EXPECT_FALSE(go->getComponent<eng::PostEffect>()->enabled());
    EXPECT_EQ(prefs->getInt(keys::kGraphics), 0);
}

TEST_F(TouchCameraTest, MenuCameraClampsItsDistanceAndItsSwitchFollowsAReplacedCamera) {
    vehicle(false);
    eng::GameObject* first = camera("MenuCamera", "MainCamera");
    auto* menu = first->addComponent<CameraMove_Menu>();
    menu->distance = 9;
    auto* drag = world->createObject("DragPad")->addComponent<DragCamera_Menu>();
    seconds(0.4f);
    EXPECT_FLOAT_EQ(menu->distance, 1.5f);
    EXPECT_EQ(drag->cm.get(), menu);
    drag->EnableDrag(true);
    EXPECT_TRUE(menu->canDrag);

    // The pad must let go of a camera that has become inactive and find the active one by itself,
    // as nothing here assigns cm.
    first->setActive(false);
    eng::GameObject* second = camera("MenuCamera2", "MainCamera");
    auto* replacement = second->addComponent<CameraMove_Menu>();
    frames(3);
    EXPECT_EQ(drag->cm.get(), replacement);
}

}  // namespace
}  // namespace game::test
