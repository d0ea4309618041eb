/*
 * Checks how the on-screen driving controls become numbers in CarInput and then torque, steering
 * and lamps on a car. The tests call the panel's handlers directly, step the world so that both
 * sides run, and read the result on either side. CarInput links itself to the car in a timed start
 * routine, so a test that needs the car has to let that routine finish first. The second half has
 * no car: it feeds made-up finger positions to a SteeringWheel and checks its angle.
 */
#include "engine/ui/ui.h"
#include "game/vehicle/car_input.h"
#include "test_car.h"

#include <cfloat>
#include <cmath>

namespace {

using game::CarInput;
using game::SteeringWheel;

class Controls : public vt::CarFixture {
protected:
    void SetUp() override {
        vt::buildGround(world);
        car = vt::buildCar(world);
        auto* panel = world.createObject("Drive");
        arrows = world.createObject("Arrows", panel);
        wheelGroup = world.createObject("Wheel", panel);
        helperArrow = world.createObject("GuideArrow");
        helperArrow->setTag("Helper");
        in = panel->addComponent<CarInput>();
        in->arrowControlls = arrows;
        in->steeringWheelControll = wheelGroup;
    }
    // Past the start routine's 0.03 s + 0.3 s.
    void startUp() { seconds(0.4f); }

    vt::TestCar car;
    CarInput* in = nullptr;
    eng::GameObject* arrows = nullptr;
    eng::GameObject* wheelGroup = nullptr;
    eng::GameObject* helperArrow = nullptr;
};

// One frame plus 0.3 s is about 0.317 s, still short of the 0.33 s the start routine takes;
// another 0.1 s passes it. The early presses stay in the input fields and reach the car once it is
// linked, without a second press. Steer(true) is left, hence the negative wheel angle.
TEST_F(Controls, NothingReachesTheVehicleBeforeItIsFound) {
    world.step(vt::kDt);
    in->Throttle();
    in->Steer(true);
    EXPECT_EQ(in->ThrottleInput, 1.f);
    seconds(0.3f);
    EXPECT_FALSE(in->started);
    EXPECT_EQ(car.cc->AccelInput, 0.f);
    EXPECT_EQ(car.wheels[0]->steerAngle, 0.f);
    seconds(0.1f);
    EXPECT_TRUE(in->started);
    EXPECT_EQ(in->carController.get(), car.cc);
    EXPECT_EQ(CarInput::instance.get(), in);
    EXPECT_EQ(car.cc->AccelInput, 1.f);
    EXPECT_LT(car.wheels[0]->steerAngle, 0.f);
}

TEST_F(Controls, BrakeBeforeTheVehicleIsFoundOnlySetsTheInput) {
    in->Brake(true);
    EXPECT_EQ(in->HandBrakeInput, 0.5f);
    EXPECT_EQ(car.backLights[0]->intensity, 0.f);
}

// A sequence of panel operations and the inputs they leave.
struct Step {
    const char* op;
    float throttle, brake, handbrake;
    bool reverseTemp, alarm;
};

// The rows build on each other: the panel is not reset between them, so inserting or moving a row
// changes what the later ones should expect.
TEST_F(Controls, ThrottleReverseAndBrakeSharing) {
    startUp();
    auto run = [&](const std::string& op) {
        if (op == "throttle") in->Throttle();
        else if (op == "release") in->ThrottleRalease();
        else if (op == "reverse") in->ToggleReverse();
        else if (op == "brake") in->Brake(true);
        else if (op == "unbrake") in->Brake(false);
        else if (op == "hand") in->HandBrake(true);
        else if (op == "unhand") in->HandBrake(false);
    };
    // A throttle press reads the reverse toggle. Row 1 selects reverse with the throttle down and
    // nothing changes; row 3 presses again and gets a brake of -1, which means drive backwards, in
    // place of throttle. Row 8 presses without a release since row 6, so 1 and -1 stand together.
    // Brake and handbrake write one shared field, so 1 becomes 0.5 and then 0.
    const Step steps[] = {
        {"throttle", 1, 0, 0, false, false},
        {"reverse", 1, 0, 0, false, false},  // takes effect at the next press
        {"release", 0, 0, 0, false, false},
        {"throttle", 0, -1, 0, true, true},
        {"release", 0, 0, 0, false, false},
        {"reverse", 0, 0, 0, false, false},
        {"throttle", 1, 0, 0, false, false},
        {"reverse", 1, 0, 0, false, false},
        {"throttle", 1, -1, 0, true, true},  // reverse press keeps the forward throttle
        {"hand", 1, -1, 1, true, true},
        {"brake", 1, -1, 0.5f, true, true},
        {"unbrake", 1, -1, 0, true, true},  // releasing the brake drops the held handbrake too
        {"unhand", 1, -1, 0, true, true},
        {"release", 0, 0, 0, false, false},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(i++) + " " + s.op);
        run(s.op);
        world.step(vt::kDt);
        EXPECT_EQ(in->ThrottleInput, s.throttle);
        EXPECT_EQ(in->BrakeInput, s.brake);
        EXPECT_EQ(in->HandBrakeInput, s.handbrake);
        EXPECT_EQ(in->isReverseTemp, s.reverseTemp);
        EXPECT_EQ(car.audio->reverseAlarm->isPlaying(), s.alarm);
    }
}

TEST_F(Controls, ReverseDrivesAllFourWheelsBackwards) {
    startUp();
    in->ToggleReverse();
    in->Throttle();
    world.step(vt::kDt);
    for (auto* w : car.wheels) {
        EXPECT_FLOAT_EQ(w->motorTorque, -car.cc->ReverseTorque);
        EXPECT_EQ(w->brakeTorque, 0.f);
    }
}

TEST_F(Controls, BrakeButtonLightsTheRearLampsAndRestoresTopSpeed) {
    startUp();
    car.cc->m_Topspeed = 5;
    in->Brake(true);
    world.step(vt::kDt);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(car.backLights[i]->intensity, 0.5f);
        EXPECT_TRUE(car.backLamps[i]->activeSelf());
    }
    EXPECT_FLOAT_EQ(car.lampMaterial->getFloat("_Intensity"), 0.4343f);
    // A HandBrakeInput of 0.5 gives half of FLT_MAX on rear wheel 2, while front wheel 0 stays
    // free to roll.
    EXPECT_FLOAT_EQ(car.wheels[2]->brakeTorque, FLT_MAX * 0.5f);
    EXPECT_EQ(car.wheels[0]->brakeTorque, 0.f);
    // No frame is stepped before the checks below, so Brake(false) has to put lamps, material and
    // top speed back by itself.
    in->Brake(false);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(car.backLights[i]->intensity, 0.f);
        EXPECT_FALSE(car.backLamps[i]->activeSelf());
    }
    EXPECT_FLOAT_EQ(car.lampMaterial->getFloat("_Intensity"), 0.1f);
    EXPECT_EQ(car.cc->m_Topspeed, car.cc->m_TopspeedTemp);
}

TEST_F(Controls, ReverseButtonShowsItsFaceAtOnce) {
    eng::ui::Sprite drive, reverse;
    auto* face = world.createObject("Face")->addComponent<eng::ui::Image>();
    in->ReverseSprite_D = &drive;
    in->ReverseSprite_R = &reverse;
    in->ReverseTarget = face;
    in->ToggleReverse();
    EXPECT_EQ(face->sprite, &reverse);
    in->ToggleReverse();
    EXPECT_EQ(face->sprite, &drive);
}

TEST_F(Controls, HelperArrowStartsHiddenAndToggles) {
    startUp();
    EXPECT_FALSE(helperArrow->activeSelf());
    in->ToggleHelper();
    EXPECT_TRUE(helperArrow->activeSelf());
    in->ToggleHelper();
    EXPECT_FALSE(helperArrow->activeSelf());
}

TEST_F(Controls, SavedSchemeChoosesTheSteeringControls) {
    struct Case {
        // Saved 0 shows the arrows, 1 the wheel, and 2 neither, as tilt needs no buttons. An
        // unknown value such as 7 gives type 0 but leaves both groups as they were.
        int saved, type;
        bool arrows, wheel;
    } cases[] = {{0, 0, true, false}, {1, 1, false, true}, {2, 2, false, false}, {7, 0, true, true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.saved);
        prefs->setInt("Controll", c.saved);
        // Both groups go back to active because an earlier case hid one or both, and case 7 is
        // recognised by both still being on.
        arrows->setActive(true);
        wheelGroup->setActive(true);
        auto* fresh = world.createObject("Drive2")->addComponent<CarInput>();
        fresh->arrowControlls = arrows;
        fresh->steeringWheelControll = wheelGroup;
        seconds(0.1f);
        EXPECT_EQ(fresh->controllType, c.type);
        EXPECT_EQ(arrows->activeSelf(), c.arrows);
        EXPECT_EQ(wheelGroup->activeSelf(), c.wheel);
        world.destroy(&fresh->gameObject());
        world.step(vt::kDt);
    }
}

TEST_F(Controls, SchemeButtonsOnlyActForTheSavedScheme) {
    startUp();
    prefs->setInt("Controll", 1);
    in->arrow_selected();
    EXPECT_EQ(in->controllType, 0);
    in->steering_selected();
    EXPECT_EQ(in->controllType, 1);
    EXPECT_FALSE(arrows->activeSelf());
    EXPECT_TRUE(wheelGroup->activeSelf());
}

// Steering is the change in sideways tilt since ResetAxes(), times 10. Calibrated at 0.3, a
// reading of 0.4 gives 0.1 * 10 = 1, and 0.25 gives -0.05 * 10 = -0.5. The scheme has to be saved
// before startUp(), where it is read.
TEST_F(Controls, TiltSteersAfterCalibration) {
    prefs->setInt("Controll", 2);
    startUp();
    ASSERT_EQ(in->controllType, 2);
    input->setAcceleration({0.3f, 0, -0.95f});
    in->ResetAxes();
    seconds(2);
    EXPECT_NEAR(in->SteerInput, 0, 1e-3) << "the calibrated attitude is level";
    input->setAcceleration({0.4f, 0, -0.9f});
    // The long waits let the smoothing settle. At 1/30 of the remaining way per frame, 180 frames
    // leave about 0.2 % of the change, and 300 frames far less.
    seconds(5);
    EXPECT_NEAR(in->GetAxisH, 1, 1e-3) << "0.1 g of tilt is already full steering";
    EXPECT_NEAR(in->SteerInput, 1, 1e-3);
    input->setAcceleration({0.25f, 0, -0.95f});
    seconds(3);
    EXPECT_NEAR(in->SteerInput, -0.5f, 1e-2);
}

TEST_F(Controls, TiltIsSmoothedOverHalfASecond) {
    startUp();
    input->setAcceleration({0.05f, 0, -1});
    world.step(vt::kDt);
    // One frame moves the reading a 1/30 of the way: 0.05 / 30 * 10.
    EXPECT_NEAR(in->GetAxisH, 0.05f / 30 * 10, 1e-4);
    EXPECT_EQ(in->SteerInput, 0.f) << "arrow scheme: tilt is computed but not used";
}

TEST_F(Controls, HoldingEWritesTheInputLine) {
    startUp();
    in->Brake(true);
    input->setKey("E", true);
    world.step(vt::kDt);
    input->setKey("E", false);
    world.step(vt::kDt);
    int lines = 0;
    for (auto& l : eng::Log::get().lines())
        if (l.rfind("SteerInput: ", 0) == 0) {
            ++lines;
            EXPECT_EQ(l, "SteerInput: 0 ThrottleInput : 0BrakeInput: 0 HandBrakeInput : 0.5 isReverseTemp : False");
        }
    EXPECT_EQ(lines, 1);
}

TEST_F(Controls, NoPlayerMeansIdleControlsAndAClearMessage) {
    car.root->setTag("Untagged");
    startUp();
    EXPECT_FALSE(in->started);
    EXPECT_TRUE(eng::Log::get().contains("no object tagged \"Player\""));
}

// ---- the on-screen steering wheel ------------------------------------------------------------

class Wheel : public vt::Fixture {
protected:
    void SetUp() override {
        auto* canvasGo = world.createObject("Canvas");
        canvasGo->addComponent<eng::ui::Canvas>();
        auto* rt = canvasGo->addComponent<eng::ui::RectTransform>();
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
        auto* g = world.createObject("Graphic", canvasGo);
        rect = g->addComponent<eng::ui::RectTransform>();
        rect->anchorMin = rect->anchorMax = {0, 0};
        rect->anchoredPosition = {200, 180};
        rect->sizeDelta = {260, 260};
        image = g->addComponent<eng::ui::Image>();
        sw = g->addComponent<SteeringWheel>();
        sw->UI_Element = image;
        world.step(vt::kDt);
        c = sw->centerPoint;
    }
    // Offsets are from the wheel's centre with y pointing up: (0, 100) is the top, angle 0, and
    // (100, 0) the right, angle 90, so clockwise is positive.
    eng::ui::PointerEventData at(float dx, float dy) {
        eng::ui::PointerEventData e;
        e.position = c + eng::vec2(dx, dy);
        return e;
    }
    eng::ui::RectTransform* rect = nullptr;
    eng::ui::Image* image = nullptr;
    SteeringWheel* sw = nullptr;
    eng::vec2 c{0};
};

TEST_F(Wheel, CentreIsTheMiddleOfTheRectangle) {
    auto k = rect->worldCorners();
    EXPECT_NEAR(c.x, (k[0].x + k[2].x) / 2, 1e-3);
    EXPECT_NEAR(c.y, (k[0].y + k[2].y) / 2, 1e-3);
    EXPECT_GT(k[2].x - k[0].x, 1.f);
    EXPECT_TRUE(image->gameObject().getComponent<eng::ui::EventTrigger>()) << "added when missing";
}

// The release point turns the wheel like a drag: in the first path the drag to (70, 70) gives 45
// degrees and the release at (100, 0) the other 45. Points (10, 5) and (5, 10) are about 11 px
// from the centre, too close to count. In the last path the finger travels about 450 degrees, and
// the wheel stops at 200.
TEST_F(Wheel, DragTurnsTheWheelByTheFingersAngle) {
    struct Case {
        const char* name;
        std::vector<eng::vec2> path;  // press, drags..., release
        float angle;
    } cases[] = {
        {"quarter turn clockwise", {{0, 100}, {70, 70}, {100, 0}}, 90},
        {"quarter turn anticlockwise", {{0, 100}, {-70, 70}, {-100, 0}}, -90},
        {"inside the dead circle", {{0, 100}, {10, 5}, {5, 10}}, 0},
        {"on past full lock", {{0, 100}, {100, 0}, {1, -100}, {-1, -100}, {-100, 1}, {-1, 100}, {100, 1}}, 200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        sw->wheelAngle = 0;
        sw->PressEvent(at(k.path[0].x, k.path[0].y));
        EXPECT_TRUE(sw->wheelBeingHeld);
        for (size_t i = 1; i + 1 < k.path.size(); ++i) sw->DragEvent(at(k.path[i].x, k.path[i].y));
        sw->ReleaseEvent(at(k.path.back().x, k.path.back().y));
        EXPECT_FALSE(sw->wheelBeingHeld);
        EXPECT_NEAR(sw->wheelAngle, k.angle, 0.5f);
    }
}

// (100, -1) lies at 90.57 degrees, so with 90 remembered the wheel turns by 0.57. Had the dead
// circle skipped that update, the same move would turn it by the full 90.57.
TEST_F(Wheel, DeadCircleStillTracksTheFingerSoLeavingItDoesNotJump) {
    sw->PressEvent(at(0, 100));
    sw->DragEvent(at(15, 0));  // within 20 px: angle 90 remembered, wheel still
    EXPECT_EQ(sw->wheelAngle, 0.f);
    EXPECT_NEAR(sw->wheelPrevAngle, 90, 1e-3);
    sw->DragEvent(at(100, -1));
    EXPECT_NEAR(sw->wheelAngle, 0.57f, 0.1f);
}

// Full lock is 200 and the way back runs at 200 degrees a second, about 3.3 a frame, so the
// half-way check allows an error of 4. The last step must land on exactly 0; the loop checks that
// the angle rises from -200 without crossing it.
TEST_F(Wheel, ReturnsToCentreInOneSecondWithoutOvershoot) {
    sw->wheelAngle = 200;
    EXPECT_FLOAT_EQ(sw->GetClampedValue(), 1);
    seconds(0.5f);
    EXPECT_NEAR(sw->wheelAngle, 100, 4);
    seconds(0.52f);
    EXPECT_EQ(sw->wheelAngle, 0.f);
    sw->wheelAngle = -200;
    EXPECT_FLOAT_EQ(sw->GetClampedValue(), -1);
    float last = -200;
    for (int i = 0; i < 90; ++i) {
        world.step(vt::kDt);
        EXPECT_LE(sw->wheelAngle, 0.f);
        EXPECT_GE(sw->wheelAngle, last);
        last = sw->wheelAngle;
    }
    EXPECT_EQ(sw->wheelAngle, 0.f);
}

TEST_F(Wheel, HeldWheelStaysAndTheGraphicTurnsClockwise) {
    sw->PressEvent(at(0, 100));
    sw->DragEvent(at(100, 0));
    seconds(1);
    EXPECT_NEAR(sw->wheelAngle, 90, 0.5f);
    eng::vec3 e = image->transform().localEulerAngles();
    EXPECT_NEAR(e.z, 270, 0.5f) << "(0, 0, -90) in Euler degrees";
}

// The trigger's events are invoked without an argument, so lastEvent must be set first. pointerUp
// reads the same position as the drag before it and so adds no further turn.
TEST_F(Wheel, PointerEventsReachTheWheelThroughItsTrigger) {
    auto* trig = image->gameObject().getComponent<eng::ui::EventTrigger>();
    trig->lastEvent = at(0, 100);
    trig->pointerDown.invoke();
    trig->lastEvent = at(100, 0);
    trig->drag.invoke();
    trig->pointerUp.invoke();
    EXPECT_FALSE(sw->wheelBeingHeld);
    EXPECT_NEAR(sw->wheelAngle, 90, 0.5f);
}

}  // namespace
