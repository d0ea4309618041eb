/*
 * Drives a small four-wheeled car over simple ground and compares its motion with closed formulas:
 * spring compression, natural frequency, turning radius, thrust and rolling resistance. Most tests
 * place the car so that its springs start at or near full extension, let it settle where that
 * matters, apply torque or steering to the wheels, step the world and then read the body and the
 * ground hits. The rest check extreme brake inputs, the friction curve on its own, repeatability,
 * and that a car left alone does not creep.
 */
#include "physics_fixture.h"

#include <cfloat>
#include <cmath>

using namespace physics_test;

namespace {

// The expected loads below are worked out from this, so it has to agree with the gravity the world
// applies.
constexpr float kG = 9.81f;

// Vertical position of the body over time, for the oscillation count.
std::vector<float> heights(Scene& s, Car& car, float seconds) {
    std::vector<float> y;
    // One sample after each step, so index differences times kDt are times.
    for (int i = 0; i < int(seconds / kDt); ++i) {
        s.world.step(kDt);
        y.push_back(car.root->transform().position().y);
    }
    return y;
}

}  // namespace

TEST(Wheels, SettleAtTheStaticCompressionOfTheSprings) {
    struct Case { float mass, spring; } cases[] = {{1000, 35000}, {1500, 60000}, {600, 15000}};
    for (auto c : cases) {
        Scene s;
        s.ground();
        // The damper is 0.6 of the critical value 2 * sqrt(k * m) for a quarter of the mass, about
        // 3550 for 1000 kg on 35000 N/m, so the bouncing has died out well within the 5 s.
        Car car(s, vec3(0, 0.2f, 0), c.mass, c.spring, 0.6f * 2 * std::sqrt(c.spring * c.mass / 4), 0.3f);
        s.run(5);
        // The centre of mass is midway between the wheels, so each spring carries a quarter: 1000
        // * 9.81 / (4 * 35000) = 0.070 m. The heaviest case for its spring, 600 kg on 15000 N/m,
        // needs 0.098 m, well within the travel.
        float expected = c.mass * kG / (4 * c.spring);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(car.compression(i), expected, 0.05f * expected) << "mass " << c.mass << " wheel " << i;
            EXPECT_NEAR(car.wheels[i]->sprungMass(), c.mass / 4, 1e-2f * c.mass);
            WheelHit hit;
            ASSERT_TRUE(car.wheels[i]->getGroundHit(hit));
            EXPECT_NEAR(hit.force, c.mass * kG / 4, 0.05f * c.mass * kG / 4);
        }
    }
}

TEST(Wheels, UndampedSuspensionOscillatesAtItsNaturalFrequency) {
    struct Case { float mass, spring; } cases[] = {{1000, 35000}, {1200, 20000}};
    for (auto c : cases) {
        Scene s;
        s.ground();
        // Dropped from full extension: it swings about the static compression.
        Car car(s, vec3(0, 0.25f, 0), c.mass, c.spring, 0, 0.35f);
        std::vector<float> y = heights(s, car, 4);
        // Without damping the body swings evenly about its rest height, so the mean of the samples
        // stands in for that height.
        float mean = 0;
        for (float v : y) mean += v;
        mean /= float(y.size());
        std::vector<float> ups;  // upward crossings of the mean, interpolated in time
        // If one sample is 1 mm below the mean and the next 3 mm above, the crossing lies a
        // quarter of a step after the first. The divisor can't be zero, as the first is below the
        // mean and the second is not.
        for (size_t i = 1; i < y.size(); ++i)
            if (y[i - 1] < mean && y[i] >= mean)
                ups.push_back((float(i - 1) + (mean - y[i - 1]) / (y[i] - y[i - 1])) * kDt);
        ASSERT_GE(ups.size(), 3u);
        // n crossings enclose n - 1 full periods.
        float measured = float(ups.size() - 1) / (ups.back() - ups.front());
        // Each spring carries a quarter of the mass: sqrt(35000 / 250) = 11.8 rad/s, or 1.88 Hz.
        float expected = std::sqrt(c.spring / (c.mass / 4)) / (2 * float(M_PI));
        EXPECT_NEAR(measured, expected, 0.1f * expected) << "mass " << c.mass;
    }
}

TEST(Wheels, BrakedOnATenDegreeRampTheBodyHoldsStill) {
    // The huge values check that a brake torque is never carried into the motion as it stands,
    // where it would give an infinite or undefined wheel speed.
    for (float brake : {FLT_MAX, 1e4f, INFINITY}) {
        Scene s;
        float slope = 10;
        vec3 up = eulerToQuat(vec3(slope, 0, 0)) * kUp;
        // The box is 1 m thick and its centre lies half a metre below the origin along the slope's
        // normal, so the ramp's surface passes through the origin.
        s.box("Ramp", -up * 0.5f, vec3(40, 1, 60), vec3(slope, 0, 0));
        Car car(s, up * 0.15f, 1200, 40000, 4000, 0.3f, vec3(slope, 0, 0));
        for (auto* w : car.wheels) w->brakeTorque = brake;
        s.run(3);
        // The first 3 s are for the springs to settle. After that, less than 1 cm in 10 s also
        // rules out a slow creep that a speed check alone could miss.
        vec3 start = car.root->transform().position();
        s.run(10);
        vec3 end = car.root->transform().position();
        EXPECT_LT(glm::length(end - start), 0.01f) << "brake " << brake;
        EXPECT_LT(glm::length(car.body->velocity()), 0.005f);
        for (auto* w : car.wheels) {
            EXPECT_TRUE(w->isGrounded());
            EXPECT_TRUE(std::isfinite(w->rpm()));
        }
    }
}

TEST(Wheels, SlowSteadyTurnFollowsTheSteeringGeometry) {
    for (float steer : {15.f, 25.f}) {
        Scene s;
        s.ground();
        Car car(s, vec3(0, 0.2f, 0), 1000, 35000, 3000, 0.3f);
        car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = steer;
        float radiusSum = 0;
        int samples = 0;
        for (int i = 0; i < int(14 / kDt); ++i) {
            float speed = glm::length(car.body->velocity());
            // Torque is given only below 1 m/s, which holds the car near walking pace; at higher
            // speed the tyres would slip sideways and the turn would depart from the geometry.
            for (int w = 2; w < 4; ++w) car.wheels[w]->motorTorque = speed < 1.f ? 100.f : 0.f;
            s.world.step(kDt);
            // Samples start after 6 s, when the car has picked up speed and the turn is steady.
            if (i * kDt > 6) {
                // The turn centre lies on the line of the rear axle; its radius is measured there.
                float yaw = std::fabs(car.body->angularVelocity().y);
                // The radius is divided by this, so a car that does not turn has to stop the test
                // here.
                ASSERT_GT(yaw, 0.01f);
                vec3 axle = car.root->transform().transformPoint(vec3(0, 0.4f, -1.3f));
                vec3 v = car.body->pointVelocity(axle);
                // Radius is speed over yaw rate; the vertical part is dropped so that suspension
                // movement does not count as travel.
                radiusSum += glm::length(vec3(v.x, 0, v.z)) / yaw;
                ++samples;
            }
        }
        float measured = radiusSum / float(samples);
        // The front wheels share one angle, so the bicycle formula applies: 2.6 / tan(15 deg) =
        // 9.7 m and 2.6 / tan(25 deg) = 5.6 m.
        float expected = Car::kWheelbase / std::tan(steer * kDeg2Rad);
        EXPECT_NEAR(measured, expected, 0.15f * expected) << "steer " << steer;
        // Positive steer turns right (clockwise seen from above).
        EXPECT_GT(car.body->angularVelocity().y, 0) << "steer " << steer;
    }
}

TEST(Wheels, AWheelTouchingNothingReportsTheZeroHit) {
    Scene s;
    // Ground only under the left wheels.
    s.box("Ledge", vec3(-25, -0.5f, 0), vec3(50, 1, 20));
    Car car(s, vec3(0, 0.05f, 0), 1000, 35000, 3000, 0.3f);
    // A single step, before the car has time to tip over the edge.
    s.world.step(kDt);
    struct Case { int wheel; bool grounded; } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
    for (auto c : cases) {
        WheelHit hit;
        // A leftover value, to show that a miss resets the caller's struct and does not leave it
        // as it was.
        hit.force = 123;
        bool got = car.wheels[c.wheel]->getGroundHit(hit);
        EXPECT_EQ(got, c.grounded) << c.wheel;
        EXPECT_EQ(car.wheels[c.wheel]->isGrounded(), c.grounded) << c.wheel;
        if (!c.grounded) {
            EXPECT_EQ(hit.collider, nullptr);
            EXPECT_EQ(hit.point, vec3(0));
            EXPECT_EQ(hit.normal, vec3(0));
            EXPECT_EQ(hit.forwardDir, vec3(0));
            EXPECT_EQ(hit.sidewaysDir, vec3(0));
            EXPECT_EQ(hit.force, 0.f);
            EXPECT_EQ(hit.forwardSlip, 0.f);
            EXPECT_EQ(hit.sidewaysSlip, 0.f);
        } else {
            EXPECT_EQ(hit.collider, s.world.find("Ledge")->getComponent<BoxCollider>());
            EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
            EXPECT_GT(hit.force, 0);
        }
    }
}

TEST(Wheels, BrakeInputsOfAnySizeStopTheCarWithoutBreakingTheSimulation) {
    // NAN and a negative torque must act like no brake at all, and an infinite one like a very
    // strong brake.
    struct Case { float brake; bool stops; } cases[] = {
        {0, false}, {500, true}, {10000, true}, {FLT_MAX, true}, {INFINITY, true}, {NAN, false}, {-100, false}};
    for (auto c : cases) {
        Scene s;
        s.ground();
        Car car(s, vec3(0, 0.2f, 0), 1000, 35000, 3000, 0.3f);
        s.run(1);
        car.body->setVelocity(vec3(0, 0, 8));
        for (auto* w : car.wheels) w->brakeTorque = c.brake;
        s.run(6);
        vec3 v = car.body->velocity();
        vec3 p = car.root->transform().position();
        // Finite values are required before the speed is judged, so a broken simulation is
        // reported as such and not as a car that failed to stop.
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.brake;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.brake;
        if (c.stops) EXPECT_LT(glm::length(v), 0.05f) << c.brake;
        else EXPECT_GT(v.z, 5.f) << c.brake;  // rolling on, slowed only by the bearings
        for (auto* w : car.wheels) EXPECT_TRUE(std::isfinite(w->rpm()));
    }
}

TEST(Wheels, MotorTorqueDrivesForwardAndTheWheelsRollWithTheGround) {
    Scene s;
    s.ground();
    Car car(s, vec3(0, 0.2f, 0), 1000, 35000, 3000, 0.3f);
    // The car settles first, so the speed below comes from 3 s of thrust on steady wheel loads.
    s.run(1);
    for (int w = 2; w < 4; ++w) car.wheels[w]->motorTorque = 300;
    s.run(3);
    // Two wheels of 300 N m at r = 0.3 m push 2000 N: a = 2 m/s^2 less the wheels' own inertia.
    float speed = car.body->velocity().z;
    EXPECT_NEAR(speed, 2.f * 3, 0.6f);
    for (int i = 0; i < 4; ++i) {
        WheelCollider* w = car.wheels[i];
        WheelHit hit;
        ASSERT_TRUE(w->getGroundHit(hit));
        EXPECT_NEAR(hit.forwardDir.z, 1, 1e-3f);
        EXPECT_NEAR(hit.sidewaysDir.x, 1, 1e-3f);
        if (i < 2) {  // free wheels roll with the ground
            // Speed over radius, turned from rad/s into rpm: 6 m/s gives 20 rad/s, or 191 rpm.
            float rolling = speed / 0.3f * 60 / (2 * float(M_PI));
            EXPECT_NEAR(w->rpm(), rolling, 0.02f * rolling);
            EXPECT_LT(std::fabs(hit.forwardSlip), 0.01f);
        } else {  // driven ones slip as far up the curve as the thrust asks: 1000 N of mu * load
            // Below the extremum the curve is a straight line, so slip grows in proportion to
            // thrust. With an extremum of 1 at slip 0.4 and a load of 2500 N, 1000 N needs 0.16.
            // The measured load is used because acceleration shifts weight to the rear.
            float expected = w->forwardFriction.extremumSlip * 1000 / (hit.force * w->forwardFriction.extremumValue);
            EXPECT_NEAR(hit.forwardSlip, expected, 0.15f * expected);
        }
    }
}

TEST(Wheels, FrictionCurveRisesToTheExtremumThenSettlesOnTheAsymptote) {
    // Extremum 1 at slip 0.4, asymptote 0.5 at slip 0.8, all scaled by 2, hence the peak of 2 and
    // the tail of 1 below.
    WheelFrictionCurve c{0.4f, 1.f, 0.8f, 0.5f, 2.f};
    // The sign of the slip does not matter, halfway to the extremum gives half its value, and past
    // the asymptote the curve stays flat.
    struct Case { float slip, mu; } cases[] = {{0, 0}, {0.2f, 1}, {0.4f, 2}, {-0.4f, 2}, {0.8f, 1}, {5, 1}};
    for (auto k : cases) EXPECT_NEAR(c.evaluate(k.slip), k.mu, 1e-5f) << k.slip;
    float mid = c.evaluate(0.6f);
    // Between the two points only a value strictly between theirs is asked for, which leaves the
    // shape of the descent open.
    EXPECT_LT(mid, 2);
    EXPECT_GT(mid, 1);
    EXPECT_EQ(c.evaluate(NAN), 0);
}

TEST(Wheels, SameInputsGiveTheSameTrajectory) {
    // Each call builds its own world and applies the same steering, thrust and late braking over a
    // bump 5 cm high, so that many parts of the simulation take part.
    auto drive = [] {
        Scene s;
        s.ground();
        s.box("Bump", vec3(2, 0, 6), vec3(1, 0.1f, 1));
        Car car(s, vec3(0, 0.2f, 0), 1000, 35000, 3000, 0.3f);
        std::vector<vec3> path;
        for (int i = 0; i < 300; ++i) {
            car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = 20 * std::sin(i * 0.02f);
            for (int w = 2; w < 4; ++w) car.wheels[w]->motorTorque = i < 150 ? 400.f : 0.f;
            for (auto* w : car.wheels) w->brakeTorque = i > 250 ? 3000.f : 0.f;
            s.world.step(kDt);
            path.push_back(car.root->transform().position());
        }
        return path;
    };
    auto a = drive(), b = drive();
    ASSERT_EQ(a.size(), b.size());
    // Compared for exact equality, with no tolerance. It stops at the first difference, since
    // later steps would differ as a consequence.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "step " << i;
}

TEST(Wheels, AnUnbrakedCarOnLevelGroundStaysWhereItIs) {
    // Free wheels cannot resist even a tiny sideways push, so any bias in the ground normal or
    // in the force application point would roll the car away.
    for (float appPoint : {0.f, 0.1f, 0.2f, -0.1f}) {
        Scene s;
        s.ground();
        // With 0.2 m of travel the extended wheels start 0.1 m above the ground, so the car drops
        // and settles during the first 2 s.
        Car car(s, vec3(0, 0.2f, 0), 1200, 120000, 3000, 0.2f);
        for (auto* w : car.wheels) w->forceAppPointDistance = appPoint;
        s.run(2);
        vec3 start = car.root->transform().position();
        s.run(10);
        EXPECT_LT(glm::length(car.root->transform().position() - start), 0.005f) << appPoint;
    }
}

TEST(Wheels, RollingResistanceHoldsOffASmallPushAndGivesWayToALargerOne) {
    // 1000 kg on four wheels of r = 0.3 m at 0.015 of the load: about 11 N m per wheel.
    struct Case { float motor; bool rolls; } cases[] = {{0, false}, {5, false}, {-5, false}, {60, true}};
    for (auto c : cases) {
        Scene s;
        s.ground();
        Car car(s, vec3(0, 0.2f, 0), 1000, 35000, 3000, 0.3f);
        for (auto* w : car.wheels) w->rollingResistance = 0.015f;
        s.run(1);
        // Taken after the car has settled, so the drop onto the springs is not counted as rolling.
        vec3 start = car.root->transform().position();
        for (int w = 2; w < 4; ++w) car.wheels[w]->motorTorque = c.motor;
        s.run(5);
        float moved = glm::length(car.root->transform().position() - start);
        if (c.rolls) {
            EXPECT_GT(moved, 0.5f) << c.motor;
        } else {
            EXPECT_LT(moved, 0.001f) << c.motor;
        }
    }
}
