/*
 * Exercises the car controller, its engine and crash sounds, and the display modes chosen by scene
 * name. Most tests use a car floating without gravity or ground: they set its speed or fields
 * directly, call Move or step the world, and read the wheels, gear, Revs or volume. Move handles
 * steering, torque, braking and the speed cap, while gear shifts and their sounds advance with
 * world steps. The scene tests build the car while a named scene loads, and the last fixture puts
 * it on the ground, where the steering help can act.
 */
#include "game/vehicle/car_controller.h"
#include "game/vehicle/vehicle_module.h"
#include "test_car.h"

#include <cfloat>
#include <cmath>

// The support header declares this function and the test program defines it, so the vehicle types
// are registered here. A second definition in the same program would not link.
void vt::registerTypes(eng::TypeRegistry& r) { game::registerVehicleTypes(r); }

namespace {

using game::CarDriveType;
using game::SpeedType;
using vt::kMph;

// A vehicle in free fall with no gravity and no ground: its velocity stays as set and every wheel
// reports an all-zero contact, so the controller's arithmetic can be read off exactly.
class Floating : public vt::CarFixture {
protected:
    void build(const vt::CarSetup& setup = {}) {
        // Gravity goes before the car exists, so not even the first step makes it fall.
        physics->gravity = {0, 0, 0};
        vt::CarSetup s = setup;
        // Replaces any position the caller's setup asked for.
        s.position = {0, 50, 0};
        car = vt::buildCar(world, s);
        // The step runs the components' start-up, which fills in values such as HandbrakeTorque.
        // Velocities are cleared after it, so a test begins at rest.
        world.step(vt::kDt);
        car.body->setVelocity({0, 0, 0});
        car.body->setAngularVelocity({0, 0, 0});
    }
    // Forward is +z. The body wants metres per second, and kMph is the number of miles per hour in
    // one of them, hence the division.
    void setSpeedMph(float mph) { car.body->setVelocity({0, 0, mph / kMph}); }
    vt::TestCar car;
};

// One call to Move and what it must leave behind. Wheels 0 and 1 are the front pair, 2 and 3 the
// rear pair.
struct MoveCase {
    const char* name;
    CarDriveType drive;
    float steer, accel, footbrake, handbrake;
    float motor[4];  // in units of EngineTorque (1400) for thrust, of ReverseTorque (140) when reversing
    bool reverse;
    float brake[4];  // brake torque; -1 stands for the largest float, -0.5 for half of it
    float accelInput, brakeInput;
};

// Negative codes are free to use because no real brake torque is negative. Both -1 and -0.5 are
// exact in a float, so comparing with == works.
float expectedBrake(float code) {
    if (code == -1) return FLT_MAX;
    if (code == -0.5f) return FLT_MAX * 0.5f;
    return code;
}

// Thrust is shared among the driven wheels: 1400 gives 350 to each of four, or 700 to each of two.
// Reverse is not shared and ignores the drive type: at full input all four wheels get -140. A
// negative footbrake means reverse, and it wins when the throttle is held too.
TEST_F(Floating, MoveMapsInputsToWheelTorques) {
    const MoveCase cases[] = {
        {"4wd full throttle", CarDriveType::FourWheelDrive, 0, 1, 0, 0, {0.25f, 0.25f, 0.25f, 0.25f}, false, {0, 0, 0, 0}, 1, 0},
        {"front drive", CarDriveType::FrontWheelDrive, 0, 1, 0, 0, {0.5f, 0.5f, 0, 0}, false, {0, 0, 0, 0}, 1, 0},
        {"rear drive half", CarDriveType::RearWheelDrive, 0, 0.5f, 0, 0, {0, 0, 0.25f, 0.25f}, false, {0, 0, 0, 0}, 0.5f, 0},
        {"throttle clamps to 1", CarDriveType::FourWheelDrive, 0, 3, 0, 0, {0.25f, 0.25f, 0.25f, 0.25f}, false, {0, 0, 0, 0}, 1, 0},
        {"negative throttle is none", CarDriveType::FourWheelDrive, 0, -1, 0, 0, {0, 0, 0, 0}, false, {0, 0, 0, 0}, 0, 0},
        {"full reverse on all wheels", CarDriveType::FrontWheelDrive, 0, 0, -1, 0, {-1, -1, -1, -1}, true, {0, 0, 0, 0}, 0, 1},
        {"half reverse", CarDriveType::RearWheelDrive, 0, 0, -0.5f, 0, {-0.5f, -0.5f, -0.5f, -0.5f}, true, {0, 0, 0, 0}, 0, 0.5f},
        {"reverse clamps to 1", CarDriveType::FourWheelDrive, 0, 0, -4, 0, {-1, -1, -1, -1}, true, {0, 0, 0, 0}, 0, 1},
        {"reverse beats throttle", CarDriveType::FourWheelDrive, 0, 1, -1, 0, {-1, -1, -1, -1}, true, {0, 0, 0, 0}, 1, 1},
        {"positive footbrake is nothing", CarDriveType::FourWheelDrive, 0, 0, 1, 0, {0, 0, 0, 0}, false, {0, 0, 0, 0}, 0, 0},
        {"brake button", CarDriveType::FourWheelDrive, 0, 0, 0, 0.5f, {0, 0, 0, 0}, false, {0, 0, -0.5f, -0.5f}, 0, 0},
        {"handbrake", CarDriveType::FourWheelDrive, 0, 0, 0, 1, {0, 0, 0, 0}, false, {0, 0, -1, -1}, 0, 0},
        {"handbrake clamps", CarDriveType::FourWheelDrive, 0, 0, 0, 7, {0, 0, 0, 0}, false, {0, 0, -1, -1}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the car of the previous case; in the first case there is none yet.
        if (car.root) world.destroy(car.root);
        build({c.drive});
        car.cc->Move(c.steer, c.accel, c.footbrake, c.handbrake, false);
        for (int i = 0; i < 4; ++i) {
            float unit = c.reverse ? car.cc->ReverseTorque : car.cc->EngineTorque;
            EXPECT_FLOAT_EQ(car.wheels[i]->motorTorque, c.motor[i] * unit) << "wheel " << i;
            EXPECT_FLOAT_EQ(car.wheels[i]->brakeTorque, expectedBrake(c.brake[i])) << "wheel " << i;
            // The handbrake torque is the largest float, so an input of 7 that was not clamped to
            // 1 would multiply it to infinity.
            EXPECT_TRUE(std::isfinite(car.wheels[i]->brakeTorque));
        }
        EXPECT_FLOAT_EQ(car.cc->AccelInput, c.accelInput);
        EXPECT_FLOAT_EQ(car.cc->BrakeInput, c.brakeInput);
        // Lets the physics run once with these torques, the largest float included, before the car
        // is replaced.
        world.step(vt::kDt);
    }
}

// The first call gives every wheel 1400 / 4 = 350. After the switch to front drive, Move writes
// only wheels 0 and 1 while throttle is held, so the rear wheels still have their 350. Code that
// changes the drive type while driving must reckon with that.
TEST_F(Floating, UndrivenWheelsKeepTheirLastTorqueWhileThrottleIsHeld) {
    build({CarDriveType::FourWheelDrive});
    car.cc->Move(0, 1, 0, 0, false);
    car.cc->m_CarDriveType = CarDriveType::FrontWheelDrive;
    car.cc->Move(0, 1, 0, 0, false);
    EXPECT_FLOAT_EQ(car.wheels[2]->motorTorque, car.cc->EngineTorque * 0.25f);
    car.cc->Move(0, 0, 0, 0, false);
    for (auto* w : car.wheels) EXPECT_EQ(w->motorTorque, 0.f) << "throttle 0 lets every wheel roll";
}

// With canControll off, Move brakes the wheels and leaves AccelInput and BrakeInput as the earlier
// call set them. The second call passes a throttle of 1 and no footbrake, yet 0.5 and 1 remain.
TEST_F(Floating, HeldVehicleBrakesEveryWheelAndKeepsItsInputs) {
    build();
    car.cc->Move(0, 0.5f, -1, 0, false);
    car.cc->canControll = false;
    car.cc->Move(1, 1, 0, 1, false);
    for (auto* w : car.wheels) {
        EXPECT_EQ(w->motorTorque, 0.f);
        EXPECT_EQ(w->brakeTorque, 10000.f);
        EXPECT_EQ(w->steerAngle, 0.f);
    }
    EXPECT_FLOAT_EQ(car.cc->AccelInput, 0.5f);
    EXPECT_FLOAT_EQ(car.cc->BrakeInput, 1.f);
}

// The limit is 25 degrees less a third of the speed in mph: at 30 mph it is 25 - 10 = 15, and at
// 75 mph it reaches 0. Move works it out afresh from the current speed, then multiplies it by the
// steer input.
TEST_F(Floating, SteerLimitFallsWithSpeed) {
    struct Case {
        float mph, limit;
    } cases[] = {{0, 25}, {30, 15}, {75, 0}, {100, -25.f / 3}};
    build();
    for (auto c : cases) {
        SCOPED_TRACE(c.mph);
        setSpeedMph(c.mph);
        car.cc->Move(1, 0, 0, 0, false);
        EXPECT_NEAR(car.cc->MaximumSteerAngle, c.limit, 1e-3);
        EXPECT_NEAR(car.cc->CurrentSteerAngle(), c.limit, 1e-3);
        EXPECT_NEAR(car.wheels[0]->steerAngle, c.limit, 1e-3);
        EXPECT_NEAR(car.wheels[1]->steerAngle, c.limit, 1e-3);
        // Only the front pair steers.
        EXPECT_EQ(car.wheels[2]->steerAngle, 0.f);
        car.cc->Move(-0.5f, 0, 0, 0, false);
        EXPECT_NEAR(car.cc->CurrentSteerAngle(), -0.5f * c.limit, 1e-3);
    }
}

TEST_F(Floating, SpeedCapInBothUnits) {
    struct Case {
        SpeedType unit;
        float top, expect;  // m/s
    } cases[] = {{SpeedType::MPH, 200, 200 / kMph}, {SpeedType::KPH, 200, 200 / 3.6f}, {SpeedType::KPH, 20, 20 / 3.6f}};
    build();
    for (auto c : cases) {
        car.cc->m_SpeedType = c.unit;
        car.cc->m_Topspeed = c.top;
        // The length of (0, 60, 80) is 100, above all three caps, which are about 89.4, 55.6 and
        // 5.6 m/s.
        car.body->setVelocity({0, 60, 80});  // 100 m/s
        car.cc->Move(0, 0, 0, 0, false);
        eng::vec3 v = car.body->velocity();
        EXPECT_NEAR(glm::length(v), c.expect, 1e-2);
        // 60 / 80 is 0.75. Capping each component by itself would change this ratio, so the
        // velocity has to be scaled as a whole.
        EXPECT_NEAR(v.y / v.z, 0.75f, 1e-4) << "the direction is kept";
        car.body->setVelocity({0, 0, c.expect * 0.5f});
        car.cc->Move(0, 0, 0, 0, false);
        EXPECT_NEAR(glm::length(car.body->velocity()), c.expect * 0.5f, 1e-3) << "below the cap nothing changes";
    }
}

// The fade covers the last fifth of the limit. At 10.8 km/h the share is (12 - 10.8) / (12 - 9.6)
// = 0.5. The mph row has the same limit in the other unit, 7.456 mph being 12 km/h, and so the
// same share.
TEST_F(Floating, ReverseTorqueFadesOutNearTheReverseTopSpeed) {
    // 12 km/h: full torque up to 9.6 km/h backwards, none from 12 on; driving forwards is untouched.
    struct Case {
        SpeedType unit;
        float limit, kmhBackwards, share;
    } cases[] = {{SpeedType::KPH, 12, 0, 1},      {SpeedType::KPH, 12, 9.6f, 1}, {SpeedType::KPH, 12, 10.8f, 0.5f},
                 {SpeedType::KPH, 12, 12, 0},     {SpeedType::KPH, 12, 30, 0},   {SpeedType::KPH, 12, -20, 1},
                 {SpeedType::MPH, 7.456f, 10.8f, 0.5f}};
    build();
    for (auto c : cases) {
        car.cc->m_SpeedType = c.unit;
        car.cc->m_ReverseTopspeed = c.limit;
        // Backwards is -z, so the row with -20 drives forwards.
        car.body->setVelocity({0, 0, -c.kmhBackwards / 3.6f});
        car.cc->Move(0, 0, -1, 0, true);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(car.wheels[i]->motorTorque, -car.cc->ReverseTorque * c.share, 1e-2f * car.cc->ReverseTorque)
                << c.kmhBackwards << " km/h backwards, wheel " << i;
    }
}

// The velocity (3, 0, 4) has length 5, so sideways motion counts too. Code that compares this
// speed with a top speed in km/h must convert it first.
TEST_F(Floating, CurrentSpeedIsMilesPerHourWhateverTheUnit) {
    build();
    car.cc->m_SpeedType = SpeedType::KPH;
    car.body->setVelocity({3, 0, 4});
    EXPECT_NEAR(car.cc->CurrentSpeed(), 5 * kMph, 1e-4);
}

// Five gears split the top speed into bands of 0.2, so 0.3 belongs to gear 1 and 0.5 to gear 2.
// Beyond the top speed the last gear, 4, stays in. The cases run in order on one car, so 0.45 is
// reached by shifting down from gear 4.
TEST_F(Floating, GearboxShiftsOneGearAtATimeWithinItsLimits) {
    struct Case {
        float ratio;  // speed / top speed
        int gear;
    } cases[] = {{0.1f, 0}, {0.3f, 1}, {0.5f, 2}, {0.7f, 3}, {0.95f, 4}, {1.5f, 4}, {0.45f, 2}, {0.05f, 0}};
    build();
    car.cc->m_Topspeed = 100;
    for (auto c : cases) {
        SCOPED_TRACE(c.ratio);
        setSpeedMph(c.ratio * 100);
        int last = car.cc->m_GearNum;
        // Thirty steps leave time for several shifts in a row, such as the four from gear 4 to 0,
        // and the gear is compared after each step to catch a jump of two.
        for (int f = 0; f < 30; ++f) {
            world.step(vt::kDt);
            int now = car.cc->m_GearNum;
            EXPECT_LE(std::abs(now - last), 1);
            EXPECT_GE(now, 0);
            EXPECT_LE(now, game::CarController::NoOfGears - 1);
            last = now;
        }
        EXPECT_EQ(car.cc->m_GearNum, c.gear);
    }
}

// A shift lowers the volume for a moment, to 0.3 going up and 0.7 going down, then brings it back
// to 1. The volume is therefore noted after each step and searched, as a single reading could miss
// the dip.
TEST_F(Floating, ShiftsDipTheEngineVolume) {
    build();
    car.cc->m_Topspeed = 100;
    ASSERT_TRUE(car.audio->audioSource);
    setSpeedMph(30);
    std::vector<float> volumes;
    for (int f = 0; f < 10; ++f) {
        world.step(vt::kDt);
        volumes.push_back(car.audio->audioSource->volume);
    }
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), 0.3f), volumes.end()) << "up-shift";
    EXPECT_EQ(volumes.back(), 1.f);
    // Moves from 0.3 of the top speed to 0.05, below the band of gear 1, which forces a
    // down-shift.
    setSpeedMph(5);
    volumes.clear();
    for (int f = 0; f < 10; ++f) {
        world.step(vt::kDt);
        volumes.push_back(car.audio->audioSource->volume);
    }
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), 0.7f), volumes.end()) << "down-shift";
}

// A shift spans more than one step: the volume drops first, and the gear number changes on a later
// step. Speed that rises in between must not start a second shift in the pass that ends the first.
TEST_F(Floating, UpShiftAfterADownShiftWaitsForTheNextPass) {
    build();
    car.cc->m_Topspeed = 100;
    car.cc->m_GearNum = 2;
    setSpeedMph(30);  // 0.3 of the top speed: below gear 2's band
    // Stops at the first step that shows the down-shift volume. The bound of five steps ends the
    // loop if no shift comes, and the assertion below then reports it.
    for (int f = 0; f < 5 && car.audio->audioSource->volume != 0.7f; ++f) world.step(vt::kDt);
    ASSERT_EQ(car.audio->audioSource->volume, 0.7f) << "the down-shift has begun";
    setSpeedMph(90);  // fast enough to shift up at once, were the speed read again
    world.step(vt::kDt);
    // Gear 1 shows that the down-shift from 2 was completed despite the new speed of 90.
    EXPECT_EQ(car.cc->m_GearNum, 1);
    EXPECT_EQ(car.audio->audioSource->volume, 1.f) << "the same pass made no up-shift";
    world.step(vt::kDt);
    EXPECT_EQ(car.audio->audioSource->volume, 0.3f) << "the next pass shifts up";
}

// At 0.9 of the top speed the gearbox would climb to gear 4 within these 30 steps; the flag keeps
// it in gear 0.
TEST_F(Floating, ReversngHoldsTheGear) {
    build();
    car.cc->m_Topspeed = 100;
    car.cc->Reversng = true;
    setSpeedMph(90);
    for (int f = 0; f < 30; ++f) world.step(vt::kDt);
    EXPECT_EQ(car.cc->m_GearNum, 0);
}

TEST_F(Floating, RevolutionsFollowTheGearBand) {
    // Works out the target apart from the controller's own calculation. At ratio 0.3 in gear 1 the
    // band is 0.2 to 0.4, so the factor is 0.5 and the result lies halfway between lo and hi. With
    // a boundary of 1, hi is 1 in every gear.
    auto expected = [](int gear, float t, float boundary) {
        float band = 1.f / 5, low = band * gear, high = band * (gear + 1);
        float factor = eng::mathf::inverseLerp(low, high, t);
        float n = gear / 5.f;
        float lo = game::CarController::ULerp(0, boundary, game::CarController::CurveFactor(n));
        float hi = game::CarController::ULerp(boundary, 1, n);
        return game::CarController::ULerp(lo, hi, factor);
    };
    struct Case {
        float ratio, boundary;
    } cases[] = {{0, 1}, {0.1f, 1}, {0.3f, 1}, {0.5f, 0.6f}, {0.9f, 0.6f}};
    build();
    car.cc->m_Topspeed = 100;
    for (auto c : cases) {
        SCOPED_TRACE(c.ratio);
        car.cc->m_RevRangeBoundary = c.boundary;
        // Many steps let the gear and Revs settle. The speed is set again in each one so that it
        // cannot drift away from the ratio under test.
        for (int f = 0; f < 240; ++f) {
            setSpeedMph(c.ratio * 100);
            car.cc->Move(0, 0, 0, 0, false);
            world.step(vt::kDt);
        }
        EXPECT_NEAR(car.cc->Revs, expected(car.cc->m_GearNum, c.ratio, c.boundary), 1e-3);
    }
}

// A straight line would give 0.5 at the middle, so 0.75 shows the curve's bend. The blend runs
// past its end: 2 + (4 - 2) * 1.5 = 5.
TEST(CarMaths, CurveFactorAndBlend) {
    EXPECT_FLOAT_EQ(game::CarController::CurveFactor(0), 0);
    EXPECT_FLOAT_EQ(game::CarController::CurveFactor(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(game::CarController::CurveFactor(1), 1);
    EXPECT_FLOAT_EQ(game::CarController::ULerp(2, 4, 1.5f), 5) << "unclamped";
}

// Pitch is 1 plus five times the revs, with revs held at 1, and then times the multiplier. Revs of
// 0.5 give 3.5, revs of 1.4 give 6 like 1, and a multiplier of 0.5 halves 6 to 3.
TEST_F(Floating, EnginePitchRunsFromOneToSix) {
    struct Case {
        float revs, multiplier, pitch;
    } cases[] = {{0, 1, 1}, {0.5f, 1, 3.5f}, {1, 1, 6}, {1.4f, 1, 6}, {1, 0.5f, 3}};
    build();
    for (auto c : cases) {
        car.audio->pitchMultiplier = c.multiplier;
        car.cc->Revs = c.revs;
        // Called directly instead of stepping the world, because a step would let the controller
        // work out Revs again.
        car.audio->update();
        EXPECT_FLOAT_EQ(car.audio->audioSource->pitch, c.pitch) << c.revs;
    }
    EXPECT_TRUE(car.audio->audioSource->isPlaying());
    EXPECT_TRUE(car.audio->audioSource->loop);
}

// Each driven wheel moves the torque by 10, so slipping on four takes 1400 to 1360 and on two to
// 1380. A slipping wheel lowers it only while it is not negative; otherwise it is raised. From 5
// the four wheels give -5, 5, -5, 5, and from -5 two wheels give 5, -5. Without slip it climbs
// until it meets EngineTorque, so 1395 ends at 1400.
TEST_F(Floating, TractionControlStepsByTenPerDrivenWheel) {
    // Airborne wheels report zero slip: a slip limit of 0 counts that as slipping.
    struct Case {
        CarDriveType drive;
        float slipLimit, torque, after;
    } cases[] = {
        {CarDriveType::FourWheelDrive, 0, 1400, 1360},
        {CarDriveType::FrontWheelDrive, 0, 1400, 1380},
        {CarDriveType::RearWheelDrive, 0, 1400, 1380},
        {CarDriveType::FourWheelDrive, 0, 5, 5},      // down to -5, then up again: it hovers about 0
        {CarDriveType::FrontWheelDrive, 0, -5, -5},
        {CarDriveType::FourWheelDrive, 0.3f, 1000, 1040},
        {CarDriveType::FourWheelDrive, 0.3f, 1395, 1400},  // never above EngineTorque
        {CarDriveType::FrontWheelDrive, 0.3f, 0, 20},
    };
    build();
    for (auto c : cases) {
        car.cc->m_CarDriveType = c.drive;
        car.cc->m_SlipLimit = c.slipLimit;
        car.cc->m_CurrentTorque = c.torque;
        car.cc->Move(0, 1, 0, 0, false);
        EXPECT_FLOAT_EQ(car.cc->m_CurrentTorque, c.after) << int(c.drive) << " " << c.torque;
    }
}

// The heading is 0 and the old one 3, a difference small enough to be helped on the ground. Here
// the helper gives up before it turns the velocity or stores the new heading.
TEST_F(Floating, SteerHelperIsOffWhileAWheelIsInTheAir) {
    build();
    car.cc->m_SteerHelper = 1;
    car.cc->m_OldRotation = 3;
    car.body->setVelocity({0, 0, 10});
    car.cc->Move(0, 0, 0, 0, false);
    EXPECT_EQ(car.cc->m_OldRotation, 3.f);
    EXPECT_NEAR(car.body->velocity().x, 0, 1e-5);
}

TEST_F(Floating, StartUpSetsTheCentreOfMassAndTheLargestHandbrake) {
    build();
    EXPECT_EQ(car.cc->HandbrakeTorque, FLT_MAX);
    EXPECT_NEAR(glm::length(car.body->centerOfMass() - eng::vec3(0, 0.4f, 0.1f)), 0, 1e-5);
    // The torque starts at its full value, so the first Move of a new car can already pass on all
    // of EngineTorque.
    EXPECT_EQ(car.cc->m_CurrentTorque, car.cc->EngineTorque);
    EXPECT_EQ(car.cc->m_TopspeedTemp, car.cc->m_Topspeed);
    EXPECT_EQ(car.cc->m_WheelMeshLocalRotations.size(), 4u);
    EXPECT_TRUE(car.cc->reverseAlram);
    EXPECT_TRUE(car.nightLights->activeSelf());
    EXPECT_EQ(prefs->getInt("NightMode"), 3);
}

TEST_F(Floating, WheelMeshesFollowTheirColliders) {
    build();
    // Moves and turns the car far enough that meshes left at their old places would fail the
    // comparison.
    car.body->setPose({3, 50, 1}, eng::angleAxis(30, eng::kUp));
    world.step(vt::kDt);
    for (int i = 0; i < 4; ++i) {
        eng::vec3 p;
        eng::quat q;
        car.wheels[i]->getWorldPose(p, q);
        EXPECT_NEAR(glm::length(car.meshes[i]->transform().position() - p), 0, 1e-4);
    }
}

TEST_F(Floating, CockpitWheelTurnsSixTimesTheRoadWheelsTheOtherWay) {
    build();
    auto* sw = world.createObject("SteeringWheel", car.root);
    car.cc->SteeringWheelTransform = sw;
    // At rest the road wheels turn 25 degrees, so the cockpit wheel turns -150 about the forward
    // axis, on top of the car's own rotation.
    car.cc->Move(1, 0, 0, 0, false);  // 25 degrees at rest
    world.step(vt::kDt);
    eng::quat expected = car.root->transform().rotation() * eng::angleAxis(-6 * car.wheels[0]->steerAngle, eng::kForward);
    // A quaternion and its negative stand for the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(glm::dot(sw->transform().rotation(), expected)), 1, 1e-4);
}

// Gear 3 has no entry in a list of one. The controller logs that and uses the ratio it does have,
// so each wheel gets 1400 * 0.25 * 2 = 700.
TEST_F(Floating, MissingGearRatiosAreReportedNotReadPastTheEnd) {
    build();
    car.cc->gearRatio = {2};
    car.cc->m_GearNum = 3;
    car.cc->Move(0, 1, 0, 0, false);
    EXPECT_TRUE(eng::Log::get().contains("gearRatio needs 5 entries, has 1"));
    EXPECT_FLOAT_EQ(car.wheels[0]->motorTorque, car.cc->EngineTorque * 0.25f * 2);
}

// ---- impacts -------------------------------------------------------------------------------

TEST_F(Floating, CrashSoundAboveTheThresholdOnly) {
    struct Case {
        float speed;
        bool plays;
    } cases[] = {{9, false}, {10, false}, {10.5f, true}, {30, true}};
    build();
    for (auto c : cases) {
        // Silences the sound of the case before, which could otherwise still be playing and count
        // as this one's.
        car.crash->stop();
        eng::Collision hit;
        hit.relativeVelocity = {0, 0, c.speed};
        car.audio->onCollisionEnter(hit);
        EXPECT_EQ(car.crash->isPlaying(), c.plays) << c.speed;
    }
}

// ---- display modes by scene name -----------------------------------------------------------

class Scenes : public vt::CarFixture {
protected:
    vt::TestCar car;
    void load(const std::string& scene, bool reverseAlarm = true) {
        // The car is built inside the scene's own builder, so its components start under that
        // scene's name, on which the display mode depends. The flag is captured by value because
        // the world may keep the builder after load has returned.
        world.addScene({scene, [this, reverseAlarm](eng::World& w) {
                            vt::CarSetup setup;
                            setup.reverseAlarm = reverseAlarm;
                            vt::buildGround(w);
                            car = vt::buildCar(w, setup);
                            return true;
                        }});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(world.loadSceneNow(scene));
        world.step(vt::kDt);
    }
};

TEST_F(Scenes, MainMenuShowsAStillModel) {
    load("MainMenu");
    EXPECT_FALSE(car.cc->canControll);
    EXPECT_FALSE(car.audio->enabled());
    EXPECT_FALSE(car.helper->activeSelf());
    EXPECT_TRUE(car.nightLights->activeSelf());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(car.backLights[i]->intensity, 0.5f);
        EXPECT_TRUE(car.backLamps[i]->activeSelf());
    }
    EXPECT_FLOAT_EQ(car.root->transform().localScale().x, 0.7f);
    // The body is not frozen at once: it is still dynamic after the first step and kinematic by
    // 0.6 s.
    EXPECT_FALSE(car.body->isKinematic());
    seconds(0.6f);
    EXPECT_TRUE(car.body->isKinematic());
    EXPECT_FALSE(car.root->getComponent<eng::BoxCollider>()->enabled());
}

TEST_F(Scenes, GarageHidesTheHelperAndSilencesTheEngine) {
    load("Garage_");
    EXPECT_TRUE(car.cc->canControll);
    EXPECT_FALSE(car.audio->enabled());
    EXPECT_FALSE(car.helper->activeSelf());
    EXPECT_TRUE(car.nightLights->activeSelf());
    EXPECT_FLOAT_EQ(car.root->transform().localScale().x, 1.f);
}

// The scene name is tested in two ways. "Garage Bus" sets isGarage, which mutes crashes, but does
// not switch off the engine sound as "Garage_" does. At 50 the impact is far above the threshold
// of 10, so the silence comes from isGarage alone.
TEST_F(Scenes, NoCrashSoundInAnyGarage) {
    load("Garage Bus");
    EXPECT_TRUE(car.audio->isGarage);
    EXPECT_TRUE(car.audio->enabled()) << "only the exact garage name disables the engine sound";
    eng::Collision hit;
    hit.relativeVelocity = {0, 0, 50};
    car.audio->onCollisionEnter(hit);
    EXPECT_FALSE(car.crash->isPlaying());
}

// The message needs both a bus scene and a missing alarm: BusLevel without one logs it, while
// MainLevel without one does not.
TEST_F(Scenes, BusSceneAsksForTheMissingReverseAlarm) {
    struct Case {
        const char* scene;
        bool alarm, logged;
    } cases[] = {{"BusLevel", false, true}, {"BusLevelNight", true, false}, {"MainLevel", false, false}};
    for (auto c : cases) {
        // The log is shared by the whole program, so a message from an earlier case would
        // otherwise be found again.
        eng::Log::get().clear();
        load(c.scene, c.alarm);
        EXPECT_EQ(eng::Log::get().contains("Please add reverse alarm audio source on CarAudio component"), c.logged)
            << c.scene;
        EXPECT_EQ(bool(car.cc->reverseAlram), c.alarm);
    }
}

}  // namespace

namespace {

// A car standing on the ground, given one second to settle so that its wheels are in contact
// before a test begins.
class Grounded : public vt::CarFixture {
protected:
    void SetUp() override {
        vt::buildGround(world);
        car = vt::buildCar(world);
        seconds(1);
    }
    vt::TestCar car;
};

// The velocity turns by the change of heading times the helper: from 0 to 5 degrees at 0.5 gives
// 2.5, and from 8 to 2 at 1 gives -6. The difference is taken without wrapping at 360, so 355 to 2
// counts as too large a change. The new heading is stored even when no help is given.
TEST_F(Grounded, SteerHelperTurnsTheVelocityTowardsTheHeading) {
    struct Case {
        float oldHeading, heading, helper, turn;  // degrees the velocity turns
    } cases[] = {
        {0, 5, 0.5f, 2.5f}, {8, 2, 1, -6}, {0, 5, 0, 0},
        {355, 2, 1, 0},   // across 0/360 the difference looks like 353 degrees: no help
        {20, 5, 1, 0},    // 15 degrees in one step is too much to help
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.oldHeading) + " -> " + std::to_string(c.heading));
        car.body->setPose(car.root->transform().position(), eng::angleAxis(c.heading, eng::kUp));
        // The step comes before the old heading and the velocity are set, so it cannot alter them
        // ahead of Move.
        world.step(vt::kDt);
        car.cc->m_SteerHelper = c.helper;
        car.cc->m_OldRotation = c.oldHeading;
        eng::vec3 v{0, 0, 2};
        car.body->setVelocity(v);
        car.cc->Move(0, 0, 0, 0, false);
        eng::vec3 after = car.body->velocity();
        // Taking x before z measures the angle from +z towards +x, the same sense as a heading
        // about the up axis.
        float turned = std::atan2(after.x, after.z) * eng::kRad2Deg;
        EXPECT_NEAR(turned, c.turn, 0.05f);
        EXPECT_NEAR(car.cc->m_OldRotation, c.heading, 0.05f) << "grounded: the heading is remembered";
    }
}

}  // namespace
